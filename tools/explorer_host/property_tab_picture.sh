#!/usr/bin/env bash
# Takes a screenshot of the "Vesmer" tab of one file's Properties, as
# property_sheet_host.exe shows it on a private X server (Xvfb), cut to the
# property sheet's window, and prints the page's texts. Colvane must be registered in the build's Wine
# prefix with its settings pointing at a running server. HOST-ARGUMENTS go
# to property_sheet_host.exe (an edit: --title TEXT --author NAME --no-apply).
#
#   property_tab_picture.sh BUILD-DIR WORK-DIR PNG-FILE WINDOWS-FILE-PATH [HOST-ARGUMENTS...]
set -euo pipefail
build=$1 work=$2 png=$3 file=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/colvane_session.sh"
source "$here/property_sheet_session.sh"
export VESMER_WINEPREFIX=${VESMER_WINEPREFIX:-$build/wineprefix}
for tool in import xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$work"
property_sheet_display_start "$work"
trap property_sheet_display_end EXIT
rm -f "$work/picture.err"
property_sheet_run "$build" --show 4000 "$@" "$file" >"$work/picture.out" 2>"$work/picture.err" &
host=$!
# The sheet is in place once the host has said how large it is; then it is drawn.
for _ in $(seq 300); do
    grep -q "sheet window:" "$work/picture.err" 2>/dev/null && break
    sleep 0.05
done
sleep 1.5
size=$(tr -d '\r' <"$work/picture.err" | sed -n 's/^sheet window: \([0-9]*x[0-9]*\)$/\1/p')
[ -n "$size" ] || { cat "$work/picture.err" >&2; exit 1; }
mkdir -p "$(dirname "$png")"
import -window root -crop "$size+0+0" +repage "$png"
wait "$host"
tr -d '\r' <"$work/picture.out"
echo "screenshot: $png ($size)"
