#!/usr/bin/env bash
# Runs every native benchmark program (build/native/bin/bench_*, and the
# development server's rdfdbd_bench and rdfdbd_postgres_bench) and, when the
# Windows builds (x86 and x64) have them, the Windows ones under Wine. A Windows benchmark
# that needs a setup (a server, a registered DLL) has a driver script of the
# same name in its bench folder, which is run instead. With valgrind at hand
# the instructions per row of a reply are counted too (row_instructions.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
for program in build/native/bin/bench_* build/native/bin/rdfdbd_bench build/native/bin/rdfdbd_postgres_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program"
done
# The development server shared fairly: an innocent client while one user
# tries to take every worker, and a correct login under a flood of wrong ones.
if [ -x build/native/bin/rdfdbd ] && command -v python3 >/dev/null; then
    echo "== rdfdbd fairness"
    bench/server/fairness_bench.py build/native/bin
fi
# Statements per second through import, export, dump and restore beside
# rapper, on the sample catalogue (give it any Turtle file by hand).
if [ -x build/native/bin/vesmer ] && [ -x build/native/bin/rdfdbd ]; then
    echo "== rdf_transfer_bench"
    bench/server/rdf_transfer_bench.py --vesmer build/native/bin/vesmer --rdfdbd build/native/bin/rdfdbd \
        server/samples/catalogue.ttl
fi
# Instructions per row of a reply, counted under callgrind when valgrind is there.
if [ -x build/native/bin/row_instructions ] && command -v valgrind >/dev/null; then
    echo "== row_instructions (callgrind)"
    bench/rdfdb/row_instructions.sh
fi
# Both Windows architectures; a driver is told which build it runs.
for build in build/windows build/windows64; do
    for program in "$build"/bin/bench_*.exe; do
        name=$(basename "$program" .exe)
        echo "== $name ($(basename "$build"), Wine)"
        drivers=(bench/*/"$name".sh)
        if [ ${#drivers[@]} -gt 0 ]; then
            VESMER_WINDOWS_BUILD=$build "${drivers[0]}"
        else
            cmake/wine-run.sh "$program"
        fi
    done
done
