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
source "$root/bench/columns/bench_session.sh"
bench_session_prepare "$root" bench_columns
for i in $(seq "$files"); do : >"$work/files/Track $i {LUID$i}.mp3"; done

bench_session_start
"$colvane_wine_run" "$build/bin/bench_columns.exe" "$(windows_path "$work/files")" "$(head -n 1 "$work/echo.port")"
