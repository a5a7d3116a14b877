#!/usr/bin/env bash
# The end-to-end demo comes with the command-line tool; until then this only builds.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null && cmake --build --preset native -j"$(nproc)"
echo "built; the demo is not there yet"
