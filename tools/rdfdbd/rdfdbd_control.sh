#!/usr/bin/env bash
# Starts and stops a development server for the demo and for Colvane's
# tests and benchmark.
# Windows programs call it too (Wine runs Unix programs, but does not let
# them wait for one), so each command ends by writing DIR/status, which the
# caller removes before and waits for after:
#
#   rdfdbd_control.sh start DIR RDFDBD [PORT] -- SERVER-ARGUMENTS...
#       starts RDFDBD on 127.0.0.1 (PORT, or an ephemeral port); status
#       "started PORT" or "failed". The server stops by itself after ten
#       minutes at the latest.
#   rdfdbd_control.sh stop DIR
#       stops it (SIGTERM) and waits until it has gone; status "stopped".
set -uo pipefail
command=$1
dir=$2
shift 2

# True while the process exists and is not a zombie: the server was started
# by an earlier call, so its reaper is not this shell and may be slow.
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

report() {
    echo "$1" >"$dir/status.tmp" && mv "$dir/status.tmp" "$dir/status"
}

start() {
    local rdfdbd=$1 port=0
    shift
    if [ "$1" != "--" ]; then port=$1; shift; fi
    shift
    rm -f "$dir/out" "$dir/pid"
    timeout 600 "$rdfdbd" --listen "127.0.0.1:$port" "$@" >"$dir/out" 2>"$dir/err" </dev/null &
    local pid=$!
    echo "$pid" >"$dir/pid"
    for _ in $(seq 400); do
        if grep -q . "$dir/out" 2>/dev/null; then
            report "started $(head -n 1 "$dir/out")"
            return 0
        fi
        running "$pid" || break
        sleep 0.05
    done
    kill "$pid" 2>/dev/null
    report failed
    return 1
}

stop() {
    if [ -f "$dir/pid" ]; then
        local pid
        pid=$(cat "$dir/pid")
        kill "$pid" 2>/dev/null
        while running "$pid"; do sleep 0.02; done
        rm -f "$dir/pid"
    fi
    report stopped
}

mkdir -p "$dir"
case "$command" in
start) start "$@" ;;
stop) stop ;;
*)
    echo "usage: rdfdbd_control.sh start DIR RDFDBD [PORT] -- ARGS... | stop DIR" >&2
    exit 2
    ;;
esac
