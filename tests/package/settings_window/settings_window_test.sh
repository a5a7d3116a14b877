#!/usr/bin/env bash
# Vesmer Settings on a private X server (Xvfb), driven by messages
# (settings_window_driver.exe): the fields filled, "Test connection" against
# a running server (a user with a password: connected, then a wrong
# password: login refused) and a stopped one (refused), the result read
# back each time; the faces list is what `vesmer faces` prints; saved for
# this user and for all users, and the registry checked (both views of
# HKLM on x64); a screenshot of the window, which must not be blank.
#   settings_window_test.sh BUILD-DIR SOURCE-DIR RDFDBD WORK-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
rdfdbd=$3 work=$4
export VESMER_WINEPREFIX=$build/msi-wineprefix
wine_run() { "$source/cmake/wine-run.sh" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }
for tool in Xvfb import identify xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh)"
done
[ -x "$rdfdbd" ] || fail "$rdfdbd is missing: build the native preset first"
if grep -q '^CMAKE_TOOLCHAIN_FILE:.*x86_64' "$build/CMakeCache.txt"; then views=(64 32); else views=(32); fi
rm -rf "$work"
mkdir -p "$work/server"

display=
for number in $(seq $((100 + RANDOM % 400)) 599); do
    if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then display=$number; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb ":$display" -screen 0 720x560x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
window=
cleanup() {
    [ -z "$window" ] || kill "$window" 2>/dev/null || true
    "$source/tools/rdfdbd/rdfdbd_control.sh" stop "$work/server" || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    wine_run reg delete 'HKCU\Software\Vesmer' /f >/dev/null 2>&1 || true
    for bits in "${views[@]}"; do
        wine_run reg delete 'HKLM\Software\Vesmer' /f /reg:"$bits" >/dev/null 2>&1 || true
    done
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=:$display

password='Sesam-0effne-dich'
printf '%s\n' "$password" | "$rdfdbd" passwd --users "$work/server/users" --read-only reader >/dev/null
"$source/tools/rdfdbd/rdfdbd_control.sh" start "$work/server" "$rdfdbd" -- --memory --users "$work/server/users" \
    --load "foo=$source/server/samples/catalogue.ttl"
read -r state port <"$work/server/status"
[ "$state" = started ] || fail "the server did not start: $(cat "$work/server/err")"

# The window and the driver on one Wine desktop of their own, on this X
# server (a program sees only the windows of its own desktop).
desktop="/desktop=VesmerSettings$display,720x560"
wine_run explorer "$desktop" "$build/bin/VesmerSettings.exe" >"$work/window.out" 2>"$work/window.err" &
window=$!
# The driver's desktop must be the window's: it starts once X shows the window.
for _ in $(seq 400); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Vesmer Settings"' && break
    sleep 0.05
done
drive() { wine_run explorer "$desktop" "$build/bin/settings_window_driver.exe" "$@" | tr -d '\r'; }
# The controls (tools/vesmer_settings/settings_window_controls.h).
HOST=101 PORT=102 DATABASE=103 USER=104 PASSWORD=105 FOR_USER=106 FOR_MACHINE=107 TEST=108 RESULT=109
FACES=110 SAVE=1
expect() { # WHAT ACTUAL EXPECTED
    [ "$2" = "$3" ] || fail "$1:"$'\n'"  shows:    $2"$'\n'"  expected: $3"
}

result=$(drive set $HOST 127.0.0.1 set $PORT "$port" set $DATABASE foo set $USER reader \
    set $PASSWORD "$password" click $TEST await $RESULT)
expect "testing a running server" "$result" "Connected: 127.0.0.1:$port accepted reader, and the database foo answers."
sleep 0.5
size=$(drive rect)
import -window root -crop "$size" +repage "$work/settings-window.png"
colours=$(identify -format '%k' "$work/settings-window.png")
[ "$colours" -ge 16 ] || fail "the screenshot is blank ($colours colours)"
result=$(drive set $PASSWORD wrong click $TEST await $RESULT)
expect "testing a wrong password" "$result" "login refused for reader — check the user name and VESMER_PASSWORD"
"$source/tools/rdfdbd/rdfdbd_control.sh" stop "$work/server"
result=$(drive click $TEST await $RESULT)
# (Wine's sockets give "the connection failed" where Windows says "connection refused".)
[[ $result == "cannot connect to 127.0.0.1:$port: "*" — is the server running? (see --host/--port)" ]] ||
    fail "testing a stopped server shows: $result"

faces=$(drive print $FACES)
expected_faces=$(wine_run "$build/bin/vesmer.exe" faces | tr -d '\r')
expect "the faces list" "$faces" "$expected_faces"


result=$(drive set $PASSWORD "$password" click $FOR_USER click $SAVE print $RESULT)
expect "saving for this user" "$result" 'Saved for you (HKCU\Software\Vesmer).'
result=$(drive set $HOST db.example set $PASSWORD "$password" click $FOR_MACHINE click $SAVE print $RESULT)
expect "saving for all users" "$result" 'Saved for all users of this computer (HKLM\Software\Vesmer).'
check_key() { # KEY HOST REG-OPTIONS...
    local values
    values=$(wine_run reg query "$1" "${@:3}" | tr -d '\r') || fail "no $1 ${*:3}"
    for line in "HostName *REG_SZ *$2" "Port *REG_DWORD *0x$(printf %x "$port")" 'DatabaseName *REG_SZ *foo' \
        'UserName *REG_SZ *reader' 'Password *REG_BINARY '; do
        grep -q "^ *$line" <<<"$values" || fail "$1 ${*:3} lacks $line:"$'\n'"$values"
    done
    if grep -qF "$password" <<<"$values"; then fail "$1 holds the password in the clear"; fi
}
check_key 'HKCU\Software\Vesmer' 127.0.0.1
for bits in "${views[@]}"; do check_key 'HKLM\Software\Vesmer' db.example /reg:"$bits"; done
[ -z "$(drive print $PASSWORD)" ] || fail "the password field is not emptied after saving"
drive close
wait "$window" || true
window=
echo "Vesmer Settings: tests against a running and a stopped server, faces, saving for you and for all" \
    "users pass; screenshot $work/settings-window.png ($size, $colours colours)"
