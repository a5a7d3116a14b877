#!/usr/bin/env bash
# The property handler's details view in a real ListView window: with the
# development server, the stand-in for the system's .mp3 handler and
# Colvane registered, property_window.sh takes a screenshot, which must
# exist and not be blank (a blank screen has one colour; the window with
# its table has many).
#
#   property_window_test.sh BUILD-DIR RDFDBD SAMPLES-DIR WORK-DIR
set -euo pipefail
build=$1 rdfdbd=$2 samples=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/explorer_host/colvane_session.sh"
source "$here/../../tools/fake_system_handler/fake_handler_registry.sh"
export VESMER_WINEPREFIX=$build/wineprefix

rm -rf "$work"
folder="$work/Music {LUID200}"
mkdir -p "$folder"
for name in "Harbour Lights {LUID1}.mp3" "Café Nocturne {LUID2}.mp3" "Duet {LUID3}.mp3" \
    "Winterreise {LUID4}.ogg" "Untitled {LUID5}.mp3" "Żurawie {LUID6}.mp3" \
    "Song {LUID4711}.mp3" "notes.txt"; do
    : >"$folder/$name"
done
printf 'TITLE=Harbour Lights (tag)\n' >"$folder/Harbour Lights {LUID1}.mp3"

fake_handler_remove
fake_handler_install "$build"
trap 'colvane_session_end; fake_handler_remove' EXIT
colvane_session_start "$build" "$work" "$rdfdbd" --memory --load "foo=$samples/catalogue.ttl"
trap 'colvane_session_end; fake_handler_remove' EXIT

png=$work/screenshot.png
bash "$here/../../tools/explorer_host/property_window.sh" "$build" "$folder" "$png"
[ -s "$png" ] || { echo "no screenshot" >&2; exit 1; }
colours=$(identify -format '%k' "$png")
echo "the screenshot has $colours colours"
[ "$colours" -ge 16 ] || { echo "the screenshot is blank" >&2; exit 1; }
