#!/usr/bin/env bash
# Shows a folder's property view in a real window and takes a screenshot:
# a private X server (Xvfb), a Wine desktop of its own on it, and
# properties_host.exe with its ListView. Colvane must be registered, and
# its settings must name a running server, in the Wine prefix
# VESMER_WINEPREFIX (by default the build folder's).
#
#   property_window.sh BUILD-DIR FOLDER PNG-FILE
set -euo pipefail
build=$1 folder=$2 png=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/colvane_session.sh"
export VESMER_WINEPREFIX=${VESMER_WINEPREFIX:-$build/wineprefix}
for tool in Xvfb import xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
log=$(mktemp -d)

# A display number nobody uses; the X server ends with this script.
display=
for number in $(seq $((100 + RANDOM % 400)) 599); do
    if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then display=$number; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 960x480x24 -nolisten tcp >"$log/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$log"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done

export DISPLAY=:$display
# A desktop of its own, on this X server: the prefix's default desktop may
# have been started without one by other programs.
"$colvane_wine_run" explorer "/desktop=Vesmer$display,960x480" "$build/bin/properties_host.exe" --window 8000 \
    "$(windows_path "$folder")" "$(windows_path "$build/bin/Colvane.propdesc")" >"$log/view.txt" 2>"$log/host.err" &
host=$!
# The window is there once X knows it by its title; then it is drawn.
for _ in $(seq 300); do
    xwininfo -root -tree 2>/dev/null | grep -q "Vesmer properties" && break
    sleep 0.05
done
sleep 1.5
mkdir -p "$(dirname "$png")"
import -window root "$png"
wait "$host" || { cat "$log/host.err" >&2; exit 1; }
echo "screenshot: $png"
