#!/usr/bin/env bash
# Shows the property handler's details view in a real window: a private X
# server (Xvfb), the development server with the sample catalogue, Colvane
# registered over the stand-in for the system's .mp3 handler, and
# properties_host.exe with its ListView; takes a screenshot of the screen.
#
#   property_window.sh BUILD-DIR RDFDBD SAMPLES-DIR WORK-DIR PNG-FILE
set -euo pipefail
build=$1 rdfdbd=$2 samples=$3 work=$4 png=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/colvane_session.sh"
source "$here/../fake_system_handler/fake_handler_registry.sh"
export VESMER_WINEPREFIX=$build/wineprefix
for tool in Xvfb import xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

rm -rf "$work"
folder="$work/Music {LUID200}"
mkdir -p "$folder"
for name in "Harbour Lights {LUID1}.mp3" "Café Nocturne {LUID2}.mp3" "Duet {LUID3}.mp3" \
    "Winterreise {LUID4}.ogg" "Untitled {LUID5}.mp3" "Żurawie {LUID6}.mp3" \
    "Song {LUID4711}.mp3" "notes.txt"; do
    : >"$folder/$name"
done
printf 'TITLE=Harbour Lights (tag)\n' >"$folder/Harbour Lights {LUID1}.mp3"
printf 'TITLE=Café Nocturne (tag)\n' >"$folder/Café Nocturne {LUID2}.mp3"

# A display number nobody uses; the X server ends with this script.
display=
for number in $(seq $((100 + RANDOM % 400)) 599); do
    if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then display=$number; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 960x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
fake_handler_remove
fake_handler_install "$build"
cleanup() {
    colvane_session_end
    fake_handler_remove
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
colvane_session_start "$build" "$work" "$rdfdbd" --memory --load "foo=$samples/catalogue.ttl"
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done

export DISPLAY=:$display
# A desktop of its own, on this X server: the prefix's default desktop may
# have been started without one by other tests.
"$colvane_wine_run" explorer "/desktop=Vesmer$display,960x480" "$build/bin/properties_host.exe" --window 8000 "$(windows_path "$folder")" \
    "$(windows_path "$build/bin/Colvane.propdesc")" >"$work/view.txt" 2>"$work/host.err" &
host=$!
# The window is there once X knows it by its title; then it is drawn.
for _ in $(seq 300); do
    xwininfo -root -tree 2>/dev/null | grep -q "Vesmer properties" && break
    sleep 0.05
done
sleep 1.5
mkdir -p "$(dirname "$png")"
import -window root "$png"
wait "$host"
cat "$work/view.txt"
echo "screenshot: $png"
