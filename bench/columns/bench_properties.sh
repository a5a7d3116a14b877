#!/usr/bin/env bash
# Runs bench_properties.exe under Wine: a catalogue of 1,000 tracks and a
# folder of 1,000 .mp3 files marked with their identifiers, a development
# server with the catalogue and the loopback echo peer (both native), and
# Colvane registered in the Windows build's prefix for the run. Two runs:
# with the handler's values kept for 1 ms (every listing asks the server),
# then with its default cache (the timed listings are answered from it).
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
handler_key='HKCU\Software\Vesmer\ShellExtensions\PropertyHandler'

work=$build/bench/properties/work
rm -rf "$work"
mkdir -p "$work/files"
"$native/rdfdbd-catalogue" "$files" >"$work/catalogue.nt"
for i in $(seq "$files"); do : >"$work/files/Track $i {LUID$i}.mp3"; done

colvane_session_start "$build" "$work" "$native/rdfdbd" --memory --load "foo=$work/catalogue.nt"
trap '"$colvane_wine_run" reg delete "$handler_key" /f >/dev/null 2>&1 || true; colvane_session_end' EXIT
# The echo peer serves one connection: each run gets its own.
run() {
    rm -f "$work/echo.port"
    timeout 300 "$native/loopback_echo" >"$work/echo.port" &
    for _ in $(seq 100); do grep -q . "$work/echo.port" && break; sleep 0.05; done
    "$colvane_wine_run" "$build/bin/bench_properties.exe" "$(windows_path "$work/files")" \
        "$(windows_path "$build/bin/Colvane.propdesc")" "$(head -n 1 "$work/echo.port")" "$1"
}
"$colvane_wine_run" reg add "$handler_key" /v CacheMilliseconds /t REG_DWORD /d 1 /f >/dev/null
run fetched | tee "$work/fetched.txt"
"$colvane_wine_run" reg delete "$handler_key" /f >/dev/null
run cached | tee "$work/cached.txt"
# Under Wine most of a listing is the host's own work for each file (the
# COM object, the file's stream, IStream::Stat), the same with or without
# the server; the difference of the two listings is what the fetch costs.
per_file() { tr -d "\r" <"$1" | sed -n 's/.* \([0-9.]*\) ms per file$/\1/p'; }
baseline() { tr -d "\r" <"$1" | sed -n 's/^baseline, two round trips per file: *\([0-9.]*\) ms$/\1/p'; }
awk -v fetched="$(per_file "$work/fetched.txt")" -v cached="$(per_file "$work/cached.txt")" \
    -v base="$(baseline "$work/fetched.txt")" 'BEGIN {
    share = fetched - cached
    printf "the fetch per file (fetched minus cached listing): %.3f ms; ratio to the baseline: %.2fx (goal: within 1.3x) %s\n",
        share, share / base, share / base <= 1.3 ? "met" : "NOT MET"
    printf "cached listing against the fetched one: %.2fx\n", cached / fetched
}'
