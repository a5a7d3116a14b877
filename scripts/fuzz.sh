#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers and runs each one
# for a bounded time, all at once. Any crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset native-fuzz >/dev/null
cmake --build --preset native-fuzz -j"$(nproc)"
shopt -s nullglob
targets=(build/native-fuzz/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets"
    exit 0
fi
pids=()
for target in "${targets[@]}"; do
    name=$(basename "$target")
    corpus=build/native-fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=fuzz/seeds/${name#fuzz_}
    [ -d "$seeds" ] || seeds=
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "$corpus" $seeds > "build/native-fuzz/$name.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    name=$(basename "${targets[$i]}")
    if wait "${pids[$i]}"; then
        echo "fuzz $name: clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' build/native-fuzz/$name.log | grep -o '[0-9]*$' || echo '?') runs)"
    else
        echo "fuzz $name: FAILED"; tail -40 "build/native-fuzz/$name.log"; status=1
    fi
done
exit $status
