#!/usr/bin/env bash
# Runs every native benchmark program (build/native/bin/bench_*) and, when the
# Windows build has them, the Windows ones under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
for program in build/native/bin/bench_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program"
done
for program in build/windows/bin/bench_*.exe; do
    echo "== $(basename "$program") (Wine)"
    cmake/wine-run.sh "$program"
done
