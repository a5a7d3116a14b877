#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix that belongs to the build
# folder (the folder that holds the program, or VESMER_WINEPREFIX).
# The prefix is made once and reused; a lock keeps parallel tests from
# creating it twice. A build folder made with the x86_64 toolchain gets a
# 64-bit prefix and the 64-bit loader; VESMER_WINEARCH (win32 or win64)
# chooses for a prefix outside a build folder.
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
# No Mono or Gecko installer prompt: the tests need neither. A caller's own
# overrides come after (WINEDLLOVERRIDES=propsys=d: no property system).
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ -z "${VESMER_WINEARCH:-}" ]; then
    VESMER_WINEARCH=win32
    if grep -q '^CMAKE_TOOLCHAIN_FILE:.*x86_64' "$(dirname "$WINEPREFIX")/CMakeCache.txt" 2>/dev/null; then
        VESMER_WINEARCH=win64
    fi
fi
export WINEARCH=$VESMER_WINEARCH
# Debian installs the 64-bit loader beside the 32-bit one, not on PATH.
wine=wine
wineserver=wineserver
if [ "$WINEARCH" = win64 ]; then
    wine=/usr/lib/wine/wine64
    wineserver=/usr/lib/wine/wineserver64
    export WINELOADER=$wine
fi
if [ ! -f "$WINEPREFIX/.vesmer-ready" ]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.vesmer-ready" ]; then
            "$wine" wineboot -i >/dev/null 2>&1 || true
            "$wineserver" -w || true
            touch "$WINEPREFIX/.vesmer-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
# A new Wine server has the first program of the prefix start Wine's own
# services (services.exe, winedevice.exe, ...), which inherit that program's
# output and live as long as the server: whoever reads the output (ctest)
# would wait for them. So the server and its services are started here,
# with none of our output nor the lock; the server ends by itself 30 s after
# its last program. `wineserver -p` fails when a server is running already.
(
    flock 8
    if "$wineserver" -p30 </dev/null >/dev/null 2>&1 8>&-; then
        "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 8>&- || true
    fi
) 8>"$WINEPREFIX.start.lock"
exec "$wine" "$program" "$@"
