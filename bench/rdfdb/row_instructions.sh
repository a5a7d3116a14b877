#!/usr/bin/env bash
# Instructions per row of a 1000-row reply, counted by callgrind in
# row_instructions: RDFDB_QueryNext with the release of each row's texts
# (VL_DestroyDataArrayMembers), against a raw loop that receives the same
# bytes into a 64 KiB buffer and scans them for LF. Counts, not times, so
# the figure is the same on a loaded machine. Needs valgrind.
set -euo pipefail
cd "$(dirname "$0")/../.."
program=build/native/bin/row_instructions
# Half of what RDFDB_QueryNext and the release of its row cost per row
# before the one-pass rows and the inline small blocks.
BEFORE=703
GOAL=$(((BEFORE + 1) / 2))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions executed inside the functions matching the patterns, all calls together.
count_inside() {
    local out=$work/callgrind.out toggles=()
    for pattern in "$@"; do toggles+=("--toggle-collect=$pattern"); done
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no "${toggles[@]}" \
        "$program" >"$work/stdout" 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
    grep -m1 -E '^(summary|totals):' "$out" | grep -o '[0-9]*'
}

next=$(count_inside RDFDB_QueryNext)
release=$(count_inside VL_DestroyDataArrayMembers)
raw=$(count_inside '*rawRows*')
# "20 replies of 1000 rows"
read -r replies _ _ rows _ <"$work/stdout"
total_rows=$((replies * rows))
per_row() { awk -v n="$1" -v r="$total_rows" 'BEGIN { printf "%.0f", n / r }'; }
library=$(per_row $((next + release)))
verdict=missed
[ "$library" -le "$GOAL" ] && verdict=met
echo "instructions per row: RDFDB_QueryNext $library, raw loop $(per_row "$raw"); goal <= $GOAL (half of $BEFORE measured before this work): $verdict"
echo "    RDFDB_QueryNext $(per_row "$next") and the release of the row's texts $(per_row "$release") (callgrind, $total_rows rows)"
