#!/usr/bin/env bash
# Runs bench_properties.exe under Wine: a catalogue of 1,000 tracks and six
# folders of 1,000 .mp3 files marked with their identifiers, a development
# server with the catalogue and the loopback echo peer (both native), and
# Colvane registered in the Windows build's prefix for the run.
#
#   bench/columns/bench_properties.sh [ROOT]   (ROOT holds build/native and build/windows)
# VESMER_WINDOWS_BUILD names another Windows build folder (build/windows64).
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
native=$root/build/native/bin
build=$(realpath -m "${VESMER_WINDOWS_BUILD:-$root/build/windows}")
files=1000
for program in "$native/rdfdbd" "$native/rdfdbd-catalogue" "$native/loopback_echo" "$build/bin/bench_properties.exe"; do
    [ -x "$program" ] || { echo "bench_properties: $program is missing (build the native and windows presets)" >&2; exit 1; }
done
source "$root/tools/explorer_host/colvane_session.sh"

work=$build/bench/properties/work
rm -rf "$work"
mkdir -p "$work/files"
"$native/rdfdbd-catalogue" "$files" >"$work/catalogue.nt"
# Six folders of the same 1,000 records under names of their own: the
# warm-up's and one per round.
for folder in 0 1 2 3 4 5; do
    mkdir -p "$work/files/$folder"
    for i in $(seq "$files"); do : >"$work/files/$folder/Track $i-$folder {LUID$i}.mp3"; done
done

colvane_session_start "$build" "$work" "$native/rdfdbd" --memory --load "foo=$work/catalogue.nt"
timeout 300 "$native/loopback_echo" >"$work/echo.port" &
for _ in $(seq 100); do grep -q . "$work/echo.port" && break; sleep 0.05; done
"$colvane_wine_run" "$build/bin/bench_properties.exe" "$(windows_path "$work/files")" \
    "$(windows_path "$build/bin/Colvane.propdesc")" "$(head -n 1 "$work/echo.port")"
