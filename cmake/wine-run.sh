#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix that belongs to the build
# folder (the folder that holds the program, or VESMER_WINEPREFIX).
# The prefix is made once and reused; a lock keeps parallel tests from
# creating it twice.
set -euo pipefail
program=$1
shift
if [ -z "${VESMER_WINEPREFIX:-}" ]; then
    dir=$(cd "$(dirname "$program")" && pwd)
    # Walk up to the build folder (the one holding CMakeCache.txt).
    while [ "$dir" != "/" ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    [ "$dir" = "/" ] && dir=$(cd "$(dirname "$program")" && pwd)
    VESMER_WINEPREFIX=$dir/wineprefix
fi
export WINEPREFIX=$VESMER_WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompt: the tests need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win32
if [ ! -f "$WINEPREFIX/.vesmer-ready" ]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.vesmer-ready" ]; then
            wineboot -i >/dev/null 2>&1 || true
            wineserver -w || true
            touch "$WINEPREFIX/.vesmer-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec wine "$program" "$@"
