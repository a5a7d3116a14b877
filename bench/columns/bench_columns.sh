#!/usr/bin/env bash
# Runs bench_columns.exe under Wine: makes a catalogue of 1,000 tracks and a
# folder of 1,000 files marked with their identifiers, starts a development
# server with the catalogue and the loopback echo peer (both native), and
# registers Colvane in the Windows build's prefix for the run.
#
#   bench/columns/bench_columns.sh [ROOT]   (ROOT holds build/native and build/windows)
# VESMER_WINDOWS_BUILD names another Windows build folder (build/windows64).
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
native=$root/build/native/bin
build=$(realpath -m "${VESMER_WINDOWS_BUILD:-$root/build/windows}")
files=1000
for program in "$native/rdfdbd" "$native/rdfdbd-catalogue" "$native/loopback_echo" "$build/bin/bench_columns.exe"; do
    [ -x "$program" ] || { echo "bench_columns: $program is missing (build the native and windows presets)" >&2; exit 1; }
done
source "$root/tools/explorer_host/colvane_session.sh"

work=$build/bench/columns/work
rm -rf "$work"
mkdir -p "$work/files"
"$native/rdfdbd-catalogue" "$files" >"$work/catalogue.nt"
for i in $(seq "$files"); do : >"$work/files/Track $i {LUID$i}.mp3"; done

colvane_session_start "$build" "$work" "$native/rdfdbd" --memory --load "foo=$work/catalogue.nt"
timeout 300 "$native/loopback_echo" >"$work/echo.port" &
for _ in $(seq 100); do grep -q . "$work/echo.port" && break; sleep 0.05; done
"$colvane_wine_run" "$build/bin/bench_columns.exe" "$(windows_path "$work/files")" "$(head -n 1 "$work/echo.port")"
