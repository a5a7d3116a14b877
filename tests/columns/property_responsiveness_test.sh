#!/usr/bin/env bash
# The property handler never keeps a folder listing waiting on the network:
# with the development server stopped (SIGSTOP: it accepts connections but
# never answers) and with its port closed, properties_host.exe lists a
# folder of 200 marked files within a bound, without values; once the
# server answers again and the retry interval has passed, the same process
# lists the folder again with the values.
#
#   property_responsiveness_test.sh BUILD-DIR RDFDBD SAMPLES-DIR WORK-DIR
set -euo pipefail
build=$1 rdfdbd=$2 samples=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/explorer_host/colvane_session.sh"
source "$here/../../tools/fake_system_handler/fake_handler_registry.sh"
export VESMER_WINEPREFIX=$build/wineprefix

# A listing of 200 files without a server may take this long: one wait of
# the handler's time limit (250 ms) and the work of the host itself, which
# takes 0.1 to 0.4 s on an idle machine and several times that on a loaded
# one. A wait per file would take 50 s.
bound_ms=5000
retry_ms=1000
handler_key='HKCU\Software\Vesmer\ShellExtensions\PropertyHandler'

rm -rf "$work"
folder="$work/files"
mkdir -p "$folder"
for i in $(seq 200); do : >"$folder/Track $i {LUID$(((i - 1) % 8 + 1))}.mp3"; done

server_args=(--memory --load "foo=$samples/catalogue.ttl")
trap 'colvane_session_end; "$colvane_wine_run" reg delete "$handler_key" /f >/dev/null 2>&1 || true' EXIT
colvane_session_start "$build" "$work" "$rdfdbd" "${server_args[@]}"
trap 'colvane_session_end; "$colvane_wine_run" reg delete "$handler_key" /f >/dev/null 2>&1 || true' EXIT
"$colvane_wine_run" reg add "$handler_key" /v RetryMilliseconds /t REG_DWORD /d "$retry_ms" /f >/dev/null

# The server itself, not the `timeout` that runs it.
server_pid() {
    ps -o pid= --ppid "$(cat "$work/server/pid")" | tr -d ' ' | head -n 1
}

# Runs the host for as many listings as there are actions plus one; before
# listing K+1 it runs action K and waits out the retry interval. Leaves the
# listings in $work/$name.out and their times in $work/$name.err.
listings() {
    local name=$1
    shift
    rm -f "$work/go" "$work/go.listed"
    "$colvane_wine_run" "$build/bin/properties_host.exe" --listings $(($# + 1)) \
        --pause "$(windows_path "$work/go")" "$(windows_path "$folder")" \
        "$(windows_path "$build/bin/Colvane.propdesc")" >"$work/$name.out" 2>"$work/$name.err" &
    local host=$! action
    for action in "$@"; do
        for _ in $(seq 1200); do [ -f "$work/go.listed" ] && break; sleep 0.05; done
        rm -f "$work/go.listed"
        $action
        sleep "$(awk "BEGIN { print $retry_ms / 1000 + 0.2 }")"
        touch "$work/go"
    done
    wait "$host"
}

# Listing K took less than the bound and found `expected` of the 25 values
# "Harbour Lights" (the title of every eighth file). Each listing is 202 lines.
check() {
    local name=$1 listing=$2 expected=$3 took found
    took=$(tr -d "\r" <"$work/$name.err" | sed -n "s/^listing $listing: \([0-9]*\) ms$/\1/p")
    found=$(tail -n +$(((listing - 1) * 202 + 1)) "$work/$name.out" | head -n 202 | grep -c "| Harbour Lights" || true)
    echo "$name, listing $listing: 200 files in $took ms, $found of 25 values"
    [ -n "$took" ] && [ "$took" -lt "$bound_ms" ] || { echo "$name: over $bound_ms ms" >&2; cat "$work/$name.err" >&2; return 1; }
    [ "$found" -eq "$expected" ] || {
        echo "$name: $expected values expected" >&2
        cat "$work/$name.err" "$work/actions.log" >&2
        ps -ef | grep -v grep | grep rdfdbd >&2
        return 1
    }
}

stop_server() {
    local pid
    pid=$(server_pid)
    kill -STOP "$pid"
    echo "server $pid stopped: $(ps -o stat= -p "$pid")" >>"$work/actions.log"
}
continue_server() { kill -CONT "$(server_pid)"; }
close_port() { "$here/../../tools/rdfdbd/rdfdbd_control.sh" stop "$work/server"; }
open_port() { "$here/../../tools/rdfdbd/rdfdbd_control.sh" start "$work/server" "$rdfdbd" "$SESSION_PORT" -- "${server_args[@]}"; }

# A server that hangs before the first connect: it accepts, never answers.
stop_server
listings hung_at_start continue_server
check hung_at_start 1 0
check hung_at_start 2 25

# A server that hangs while its connection is pooled; the values are
# fetched anew for each listing (they are kept for 1 ms only).
"$colvane_wine_run" reg add "$handler_key" /v CacheMilliseconds /t REG_DWORD /d 1 /f >/dev/null
listings hung_later stop_server continue_server
check hung_later 1 25
check hung_later 2 0
check hung_later 3 25

# A closed port: the server is gone and comes back on the same port.
listings closed close_port open_port
check closed 1 25
check closed 2 0
check closed 3 25
