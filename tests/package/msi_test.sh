#!/usr/bin/env bash
# The Windows Installer package of this build's architecture, as an
# administrator deploys it, in a Wine prefix of its own: its tables checked
# (msi_tables.py: what Windows would refuse, Wine lets pass); a stand-in
# for the system's .mp3 property handler put in place in every registry
# view; a previous version installed silently with the server's settings
# (VESMER_HOST ... VESMER_PASSWORD, a user with a password the server
# checks) and this one over it; the files, the registry rows and the
# machine's settings of each view, the password only in protected form;
# the hosts of each architecture and vesmer.exe run
# against the server through the installed files, with the machine's
# settings read as a whole over a user's Port that names no host; then a
# silent uninstall, after which nothing of Vesmer is left and the stand-in
# is the .mp3 handler again.
#   msi_test.sh BUILD-DIR SOURCE-DIR ARCH RDFDBD SAMPLES-DIR WORK-DIR
# ARCH is x86 (the x86 package in a 32-bit prefix) or x64 (the x64 package,
# which holds both architectures, in a 64-bit prefix).
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
arch=$3 rdfdbd=$4 samples=$5 work=$6
settings=$build/package/msi-settings.cmake

export VESMER_WINEPREFIX=$build/msi-wineprefix
# Wine would make a desktop entry in the real home folder for the Start menu
# shortcut (winemenubuilder): not for a test.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine_run() { "$source/cmake/wine-run.sh" "$@"; }
windows_path() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }
fail() { echo "FAIL: $*"; exit 1; }
millis() { date +%s%3N; }
# `reg query` prints "    NAME    REG_SZ    DATA"; nothing when absent.
registry_text() { wine_run reg query "$@" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p' | head -n 1; }
key_exists() { wine_run reg query "$@" >/dev/null 2>&1; }

partner=$(sed -n 's/^VESMER_PACKAGE_PARTNER_BUILD:PATH=//p' "$build/CMakeCache.txt")
if [ "$arch" = x64 ]; then
    views=("64:$build:Program Files" "32:$partner:Program Files (x86)")
else
    views=("32:$build:Program Files")
fi
[ -x "$rdfdbd" ] || fail "$rdfdbd is missing: build the native preset first"

rm -rf "$work"
mkdir -p "$work"
build_msi() { # VERSION OUTPUT
    cmake -DSETTINGS="$settings" -DVERSION="$1" -DWORK="$work/msi-$1" -DOUTPUT="$2" \
        -P "$source/cmake/build-msi.cmake" >/dev/null || fail "building the $1 package failed"
}
build_msi 0.9.0 "$work/previous.msi"
version=$(sed -n 's/^set(default_VERSION \(.*\))$/\1/p' "$settings")
package=$work/Vesmer-$version-$arch.msi
build_msi "$version" "$package"
python3 "$(dirname "$0")/msi_tables.py" msiinfo "$package" "$arch" "$source/src/columns/fixed_registry_rows.cpp" ||
    fail "the package's tables"

handlers='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\PropertySystem\PropertyHandlers'
fake='{a41d7b3d-859f-432d-9f9f-e978d9770459}'
colvane_handler='{832e44c7-fccc-4765-bf26-83b0dfeca641}'
classes=('{545ab4c6-b441-4b27-ad80-9eaa46fa4e17}' "$colvane_handler" '{c7e0e208-6f24-464c-9913-0def1e4bc44b}')
for view in "${views[@]}"; do
    IFS=: read -r bits from _ <<<"$view"
    dll=$(windows_path "$from/bin/FakeSystemHandler.dll")
    wine_run reg add "HKCR\\CLSID\\$fake\\InProcServer32" /ve /d "$dll" /f /reg:"$bits" >/dev/null
    wine_run reg add "HKCR\\CLSID\\$fake\\InProcServer32" /v ThreadingModel /d Both /f /reg:"$bits" >/dev/null
    wine_run reg add "$handlers\\.mp3" /ve /d "$fake" /f /reg:"$bits" >/dev/null
done
server=$work/server
cleanup() {
    "$source/tools/rdfdbd/rdfdbd_control.sh" stop "$server" || true
    wine_run msiexec /x "$(windows_path "$package")" /qn >/dev/null 2>&1 || true
    for view in "${views[@]}"; do
        wine_run reg delete "$handlers\\.mp3" /f /reg:"${view%%:*}" >/dev/null 2>&1 || true
        wine_run reg delete "HKCR\\CLSID\\$fake" /f /reg:"${view%%:*}" >/dev/null 2>&1 || true
    done
    wine_run reg delete 'HKCU\Software\Vesmer' /f >/dev/null 2>&1 || true
    wine_run reg delete 'HKLM\Software\Vesmer' /f >/dev/null 2>&1 || true
}
trap cleanup EXIT

# A server whose one user needs a password; a user's Port of no server,
# without a host, which the machine's settings (they have one) outweigh.
mkdir -p "$server"
password='Sesam|0effne-dich'
printf '%s\n' "$password" | "$rdfdbd" passwd --users "$server/users" --read-only reader >/dev/null
"$source/tools/rdfdbd/rdfdbd_control.sh" start "$server" "$rdfdbd" -- --memory --users "$server/users" \
    --load "foo=$samples/catalogue.ttl"
read -r state port <"$server/status"
[ "$state" = started ] || fail "the server did not start: $(cat "$server/err")"
wine_run reg add 'HKCU\Software\Vesmer\ShellExtensions\ColumnProvider' /v Port /t REG_DWORD /d 1 /f >/dev/null

msiexec() { # ACTION PACKAGE LOG PROPERTY...: fails on any exit code but 0 (Wine cuts it to 8 bits)
    local code=0
    wine_run msiexec "$1" "$(windows_path "$2")" /qn /l*v "$(windows_path "$3")" "${@:4}" || code=$?
    [ "$code" = 0 ] || fail "msiexec $1 $(basename "$2") exited with $code (see $3)"
}
# Wine's RemoveExistingProducts does not set UPGRADINGPRODUCTCODE, so the
# previous version's uninstall removes the machine's settings here (Windows
# keeps them; msi_tables.py checks the condition): they are given again.
settings=(VESMER_HOST=127.0.0.1 VESMER_PORT="$port" VESMER_DATABASE=foo VESMER_USER=reader
    VESMER_PASSWORD="$password")
msiexec /i "$work/previous.msi" "$work/previous.log" "${settings[@]}"
started=$(millis)
msiexec /i "$package" "$work/install.log" "${settings[@]}"
install_ms=$(($(millis) - started))
products() { wine_run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' |
    grep -c 'DisplayName *REG_SZ *Vesmer ' || true; }
[ "$(products)" = 1 ] || fail "$(products) Vesmer products are installed after the upgrade, not one"

# Files and registry rows of each view; the chain on the stand-in.
for view in "${views[@]}"; do
    IFS=: read -r bits _ folder <<<"$view"
    installed="$VESMER_WINEPREFIX/drive_c/$folder/Vesmer"
    for file in Colvane.dll Colvane.propdesc VesmerLib.dll vesmer.exe columns_host.exe; do
        [ -f "$installed/$file" ] || fail "$folder\\Vesmer\\$file is not installed"
    done
    for class in "${classes[@]}"; do
        server_path=$(registry_text "HKCR\\CLSID\\$class\\InProcServer32" /ve /reg:"$bits")
        [ "$server_path" = "C:\\$folder\\Vesmer\\Colvane.dll" ] ||
            fail "the $bits-bit view's $class server is '$server_path'"
    done
    key_exists "HKCR\\Folder\\shellex\\ColumnHandlers\\${classes[0]}" /reg:"$bits" ||
        fail "no column handler key in the $bits-bit view"
    [ "$(registry_text "HKCR\\*\\shellex\\PropertySheetHandlers\\Vesmer" /ve /reg:"$bits")" = "${classes[2]}" ] ||
        fail "no Properties tab in the $bits-bit view"
    [ "$(registry_text "$handlers\\.mp3" /ve /reg:"$bits")" = "$colvane_handler" ] ||
        fail "Colvane does not serve .mp3 in the $bits-bit view"
    [ "$(registry_text "$handlers\\.mp3" /v Chained /reg:"$bits")" = "$fake" ] ||
        fail "the stand-in is not chained in the $bits-bit view"
    machine=$(wine_run reg query 'HKLM\Software\Vesmer' /reg:"$bits" | tr -d '\r') ||
        fail "no machine's settings in the $bits-bit view"
    for line in 'HostName *REG_SZ *127.0.0.1' "Port *REG_DWORD *0x$(printf %x "$port")" 'DatabaseName *REG_SZ *foo' \
        'UserName *REG_SZ *reader' 'Password *REG_BINARY '; do
        grep -q "^ *$line" <<<"$machine" || fail "the $bits-bit view's HKLM\\Software\\Vesmer lacks $line:"$'\n'"$machine"
    done
    if key_exists 'HKLM\Software\Vesmer\Previous' /reg:"$bits"; then
        fail "the copy for the rollback is left after the install in the $bits-bit view"
    fi
done
# (Wine's verbose log lists hidden properties too; msi_tables.py checks
# that the package hides the password from Windows' logs.)

# The settings window of the package's own architecture, on the Start menu.
[ -f "$VESMER_WINEPREFIX/drive_c/${views[0]##*:}/Vesmer/VesmerSettings.exe" ] || fail "no VesmerSettings.exe"
start_menu_entry() { find "$VESMER_WINEPREFIX/drive_c" -iname 'Vesmer Settings.lnk' | head -n 1; }
[ -n "$(start_menu_entry)" ] || fail "no Start menu entry for Vesmer Settings"

# The hosts of each architecture and vesmer.exe, through the installed files.
folder="$work/Sample {LUID200}"
mkdir -p "$folder"
printf 'TITLE=Harbour Lights (tag)\n' >"$folder/Harbour Lights {LUID1}.mp3"
: >"$folder/Duet {LUID3}.mp3"
for view in "${views[@]}"; do
    IFS=: read -r bits from folder_name <<<"$view"
    installed="$VESMER_WINEPREFIX/drive_c/$folder_name/Vesmer"
    columns=$(wine_run "$installed/columns_host.exe" "$(windows_path "$folder")" | tr -d '\r')
    grep -q '^Duet {LUID3}.mp3 *| Duet for Two Shores *| Anja Vesterlund,The Quiet Harbour$' <<<"$columns" ||
        fail "the installed $bits-bit columns_host.exe shows:"$'\n'"$columns"
    properties=$(wine_run "$from/bin/properties_host.exe" "$(windows_path "$folder")" \
        "$(windows_path "$installed/Colvane.propdesc")" | tr -d '\r')
    grep -q '^Harbour Lights {LUID1}.mp3 *| Harbour Lights (tag) *| Harbour Lights *| The Quiet Harbour$' \
        <<<"$properties" || fail "the $bits-bit properties_host.exe shows:"$'\n'"$properties"
    config=$(wine_run "$installed/vesmer.exe" config | tr -d '\r')
    # (vesmer's tab-separated output doubles each backslash)
    grep -qxF "password"$'\t'"set"$'\t''HKLM\\Software\\Vesmer\\Password (protected)' <<<"$config" ||
        fail "the installed $bits-bit vesmer.exe reads:"$'\n'"$config"
    title=$(wine_run "$installed/vesmer.exe" get "Duet {LUID3}.mp3" dc:title | tr -d '\r') || true
    [[ $title == *"Duet for Two Shores"* ]] || fail "the installed $bits-bit vesmer.exe gets: $title"
done

# A port that is no port: the install says why and fails, and the machine's
# settings are as they were.
code=0
wine_run msiexec /i "$(windows_path "$package")" /qn /l*v "$(windows_path "$work/refused.log")" \
    VESMER_HOST=elsewhere VESMER_PORT=99999 || code=$?
[ "$code" != 0 ] || fail "a VESMER_PORT of 99999 was accepted"
tr -d '\0' <"$work/refused.log" | grep -q "Vesmer: The port '99999' is no number from 1 to 65535." ||
    fail "the install log does not say why VESMER_PORT=99999 was refused"
for view in "${views[@]}"; do
    [ "$(registry_text 'HKLM\Software\Vesmer' /v HostName /reg:"${view%%:*}")" = 127.0.0.1 ] ||
        fail "the refused install changed the machine's settings"
done

started=$(millis)
msiexec /x "$package" "$work/uninstall.log"
uninstall_ms=$(($(millis) - started))
for view in "${views[@]}"; do
    IFS=: read -r bits _ folder_name <<<"$view"
    [ ! -e "$VESMER_WINEPREFIX/drive_c/$folder_name/Vesmer" ] ||
        fail "C:\\$folder_name\\Vesmer is left: $(cd "$VESMER_WINEPREFIX/drive_c/$folder_name/Vesmer" && find .)"
    for key in "${classes[@]/#/HKCR\\CLSID\\}" "HKCR\\Folder\\shellex\\ColumnHandlers\\${classes[0]}" \
        'HKCR\*\shellex\PropertySheetHandlers\Vesmer' 'HKLM\Software\Vesmer'; do
        if key_exists "$key" /reg:"$bits"; then fail "$key is left in the $bits-bit view"; fi
    done
    [ "$(registry_text "$handlers\\.mp3" /ve /reg:"$bits")" = "$fake" ] ||
        fail "the stand-in is not the .mp3 handler again in the $bits-bit view"
    if key_exists "$handlers\\.mp3" /v Chained /reg:"$bits"; then fail "Chained is left in the $bits-bit view"; fi
    if key_exists "$handlers\\.ogg" /reg:"$bits"; then fail "the .ogg entry is left in the $bits-bit view"; fi
done
[ "$(products)" = 0 ] || fail "the product is still listed after uninstalling"
# Nothing of Vesmer anywhere in the registry, in either view (the user's
# own Port of this test removed first): neither its name nor its classes.
wine_run reg delete 'HKCU\Software\Vesmer' /f >/dev/null 2>&1 || true
wine_run regedit /E "$(windows_path "$work/after.reg")"
left=$(iconv -f UTF-16 -t UTF-8 "$work/after.reg" | tr -d '\r' |
    grep -i -e vesmer -e 545ab4c6-b441 -e 832e44c7-fccc -e c7e0e208-6f24 | head -n 5 || true)
[ -z "$left" ] || fail "the registry still holds, after uninstalling:"$'\n'"$left"
[ -z "$(start_menu_entry)" ] || fail "the Start menu entry is left: $(start_menu_entry)"
echo "$(basename "$package"): $(stat -c %s "$package") bytes; install over 0.9.0 ${install_ms} ms," \
    "uninstall ${uninstall_ms} ms under Wine; files, registry rows and the chain of each view pass"
