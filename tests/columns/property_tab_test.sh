#!/usr/bin/env bash
# The "Vesmer" tab as Explorer opens it: Colvane.dll registered with
# regsvr32 in the build's Wine prefix, a development server with the sample
# catalogue, and property_sheet_host.exe showing the tab in a real property
# sheet on a private X server, for a marked file, a marked file without a
# record, an unmarked file, two files, and a server whose port is closed or
# that does not answer (stopped with SIGSTOP): the page says so within the
# time limit and shows the values once the server is back. The texts are
# compared with the expected ones (the port written as PORT); the time to
# the page's first outcome is checked against the limit, and a screenshot
# of the tab must show something. Edits through the page: one that lands
# (the database is read back with vesmer.exe), and one made after another
# connection changed the title (nothing written, the page shows the other
# writer's values), and one by a user the server lets only read (refused,
# nothing written).
#
#   property_tab_test.sh BUILD-DIR RDFDBD SAMPLES-DIR EXPECTED-FILE WORK-DIR
set -euo pipefail
build=$1 rdfdbd=$2 samples=$3 expected=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/explorer_host/colvane_session.sh"
source "$here/../../tools/explorer_host/property_sheet_session.sh"
timing_key='HKCU\Software\Vesmer\ShellExtensions\PropertyHandler'
WAIT_MS=250
RETRY_MS=300
# The page must have said something by then: the limit, and what Wine
# needs to open a window and run a thread.
BOUND_MS=1500

rm -rf "$work"
folder="$work/Music"
mkdir -p "$folder"
for name in "Song {LUID4711}.mp3" "Duet {LUID3}.mp3" "Unknown {LUID999}.mp3" "notes.txt" "Harbour {LUID1}.mp3"; do
    : >"$folder/$name"
done
file() { windows_path "$folder/$1"; }

cleanup() {
    [ -z "${pid:-}" ] || kill -CONT "$pid" 2>/dev/null || true
    colvane_session_end
    "$here/../../tools/rdfdbd/rdfdbd_control.sh" stop "$work/reader_server" 2>/dev/null || true
    "$colvane_wine_run" reg delete "$colvane_settings_key" /v UserName /f >/dev/null 2>&1 || true
    "$colvane_wine_run" reg delete "$colvane_settings_key" /v Password /f >/dev/null 2>&1 || true
    "$colvane_wine_run" reg delete "$timing_key" /f >/dev/null 2>&1 || true
    property_sheet_display_end
}
property_sheet_display_start "$work"
colvane_session_start "$build" "$work" "$rdfdbd" --memory --load "foo=$samples/catalogue.ttl"
trap cleanup EXIT
"$colvane_wine_run" reg add "$timing_key" /v TimeoutMilliseconds /t REG_DWORD /d $WAIT_MS /f >/dev/null
"$colvane_wine_run" reg add "$timing_key" /v RetryMilliseconds /t REG_DWORD /d $RETRY_MS /f >/dev/null

view=$work/view.txt
: >"$view"
# Runs the host; its page's texts go to the view, its timings to $work/timings.
show() {
    local title=$1
    shift
    echo "== $title" >>"$view"
    property_sheet_run "$build" "$@" >"$work/out.txt" 2>"$work/timings"
    sed 's/127\.0\.0\.1:[0-9]*/127.0.0.1:PORT/g' "$work/out.txt" >>"$view"
    cat "$work/timings" >&2
    grep -q "DllCanUnloadNow after the sheet closed: S_OK" "$work/timings" ||
        { echo "Colvane could not be unloaded after the sheet closed ($title)" >&2; exit 1; }
}
first_outcome_ms() { sed -n 's/.*first outcome after \([0-9]*\) ms.*/\1/p' "$work/timings"; }
within_bound() {
    local took
    took=$(first_outcome_ms)
    echo "$1: the page said so after $took ms (bound $BOUND_MS ms)" >&2
    [ "$took" -le "$BOUND_MS" ] || { echo "$1: longer than $BOUND_MS ms" >&2; exit 1; }
}

show "a marked file" "$(file "Song {LUID4711}.mp3")"
show "a marked file without a record" "$(file "Unknown {LUID999}.mp3")"
show "an unmarked file" "$(file notes.txt)"
show "two files" "$(file "Duet {LUID3}.mp3")" "$(file notes.txt)"

# What the database holds for the record, as vesmer.exe (Colvane's settings) reads it.
record() {
    echo "-- in the database" >>"$view"
    "$colvane_wine_run" "$build/bin/vesmer.exe" get luid:1 dc:title dc:creator/dc:title | tr -d '\r' >>"$view"
}
harbour=$(file "Harbour {LUID1}.mp3")
show "an edit: a new title, an artist that exists and a new one" \
    --title "Harbour Lights, Live" --author "Anja Vesterlund" --author "Nova Ekdahl" "$harbour"
record

# Another connection changes the title while the page shows the old one.
echo "== an edit after another connection changed the title" >>"$view"
rm -f "$work/go"
property_sheet_run "$build" --title "Harbour Lights (mine)" --apply-after "$(windows_path "$work/go")" \
    "$harbour" >"$work/out.txt" 2>"$work/timings" &
host=$!
for _ in $(seq 600); do
    grep -q "ready to apply" "$work/timings" 2>/dev/null && break
    sleep 0.05
done
"$colvane_wine_run" "$build/bin/vesmer.exe" set luid:1 dc:title "Harbour Lights (theirs)" >&2
: >"$work/go"
wait "$host"
sed 's/127\.0\.0\.1:[0-9]*/127.0.0.1:PORT/g' "$work/out.txt" >>"$view"
cat "$work/timings" >&2
record

# A server whose one user may only read: the page says so and nothing is written.
echo "== an edit by a user who may only read" >>"$view"
echo "reader-secret" | "$rdfdbd" passwd --users "$work/users" --read-only reader >/dev/null
"$here/../../tools/rdfdbd/rdfdbd_control.sh" start "$work/reader_server" "$rdfdbd" -- --memory \
    --users "$work/users" --load "foo=$samples/catalogue.ttl"
read -r _ reader_port <"$work/reader_server/status"
"$colvane_wine_run" reg add "$colvane_settings_key" /v Port /t REG_DWORD /d "$reader_port" /f >/dev/null
"$colvane_wine_run" reg add "$colvane_settings_key" /v UserName /t REG_SZ /d reader /f >/dev/null
"$colvane_wine_run" reg add "$colvane_settings_key" /v Password /t REG_SZ /d reader-secret /f >/dev/null
property_sheet_run "$build" --title "Harbour Lights (read-only)" "$harbour" 2>"$work/timings" |
    sed 's/127\.0\.0\.1:[0-9]*/127.0.0.1:PORT/g' >>"$view"
record
"$here/../../tools/rdfdbd/rdfdbd_control.sh" stop "$work/reader_server"
"$colvane_wine_run" reg delete "$colvane_settings_key" /v UserName /f >/dev/null
"$colvane_wine_run" reg delete "$colvane_settings_key" /v Password /f >/dev/null
"$colvane_wine_run" reg add "$colvane_settings_key" /v Port /t REG_DWORD /d "$SESSION_PORT" /f >/dev/null

# The picture the demo takes: it exists and is not blank (a blank screen
# has one colour, the tab with its texts many).
bash "$here/../../tools/explorer_host/property_tab_picture.sh" "$build" "$work/picture" "$work/tab.png" \
    "$(file "Song {LUID4711}.mp3")" >&2
colours=$(identify -format '%k' "$work/tab.png")
echo "the screenshot of the tab has $colours colours" >&2
[ "$colours" -ge 16 ] || { echo "the screenshot of the tab is blank" >&2; exit 1; }

# The server comes back while the page is open: the host waits for the
# page to change, and the server is started once the page has said that
# it does not answer.
back_when_said() {
    local action=$1
    # Generous: a loaded machine may hold Wine up for seconds.
    for _ in $(seq 600); do
        grep -q "did not answer" "$work/out.txt" 2>/dev/null && break
        sleep 0.05
    done
    eval "$action"
}

port=$SESSION_PORT
"$here/../../tools/rdfdbd/rdfdbd_control.sh" stop "$work/server"
echo "== the port closed, then the server started again" >>"$view"
(back_when_said '"$here/../../tools/rdfdbd/rdfdbd_control.sh" start "$work/server" "$rdfdbd" "$port" -- --memory --load "foo=$samples/catalogue.ttl"') &
helper=$!
property_sheet_run "$build" --until-changed 40000 "$(file "Song {LUID4711}.mp3")" >"$work/out.txt" 2>"$work/timings"
wait "$helper"
sed 's/127\.0\.0\.1:[0-9]*/127.0.0.1:PORT/g' "$work/out.txt" >>"$view"
cat "$work/timings" >&2
within_bound "port closed"

# The recorded process is the server's time limit (timeout); the server is its child.
pid=$(ps -o pid= --ppid "$(cat "$work/server/pid")" | tr -d ' ')
[ -n "$pid" ] || { echo "the server's process is not found" >&2; exit 1; }
kill -STOP "$pid"
echo "== the server stopped (SIGSTOP), then resumed" >>"$view"
(back_when_said 'kill -CONT "$pid"') &
helper=$!
property_sheet_run "$build" --until-changed 40000 "$(file "Song {LUID4711}.mp3")" >"$work/out.txt" 2>"$work/timings"
wait "$helper"
sed 's/127\.0\.0\.1:[0-9]*/127.0.0.1:PORT/g' "$work/out.txt" >>"$view"
cat "$work/timings" >&2
within_bound "server stopped"

cat "$view"
diff -u "$expected" "$view"
