#!/usr/bin/env bash
# The property handler's details view in a real ListView window: the
# screenshot that property_window.sh takes exists and is not blank (a
# blank screen has one colour; the window with its table has many).
#
#   property_window_test.sh BUILD-DIR RDFDBD SAMPLES-DIR WORK-DIR
set -euo pipefail
build=$1 rdfdbd=$2 samples=$3 work=$4
png=$work/screenshot.png
rm -f "$png"
bash "$(dirname "$0")/../../tools/explorer_host/property_window.sh" "$build" "$rdfdbd" "$samples" "$work/window" "$png"
[ -s "$png" ] || { echo "no screenshot" >&2; exit 1; }
colours=$(identify -format '%k' "$png")
echo "the screenshot has $colours colours"
[ "$colours" -ge 16 ] || { echo "the screenshot is blank" >&2; exit 1; }
