#!/usr/bin/env bash
# Runs bench_properties.exe under Wine: a catalogue of 1,000 tracks and six
# folders of 1,000 .mp3 files marked with their identifiers, a development
# server with the catalogue and the loopback echo peer (both native), and
# Colvane registered in the Windows build's prefix for the run, over the
# stand-in for the system's .mp3 handler (which it chains to).
#
#   bench/columns/bench_properties.sh [ROOT]   (ROOT holds build/native and build/windows)
# VESMER_WINDOWS_BUILD names another Windows build folder (build/windows64).
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
source "$root/bench/columns/bench_session.sh"
bench_session_prepare "$root" bench_properties
# Six folders of the same 1,000 records under names of their own: the
# warm-up's and one per round.
for folder in 0 1 2 3 4 5; do
    mkdir -p "$work/files/$folder"
    for i in $(seq "$files"); do : >"$work/files/$folder/Track $i-$folder {LUID$i}.mp3"; done
done

source "$root/tools/fake_system_handler/fake_handler_registry.sh"
export VESMER_WINEPREFIX=${VESMER_WINEPREFIX:-$build/wineprefix}
fake_handler_remove
fake_handler_install "$build"
trap fake_handler_remove EXIT
bench_session_start
trap 'colvane_session_end; fake_handler_remove' EXIT
"$colvane_wine_run" "$build/bin/bench_properties.exe" "$(windows_path "$work/files")" \
    "$(windows_path "$build/bin/Colvane.propdesc")" "$(head -n 1 "$work/echo.port")"
