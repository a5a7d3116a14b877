#!/usr/bin/env bash
# Packs the Windows release zip (both architectures, from this build folder
# and the other architecture's), unpacks it, checks its contents and the
# machine type of every program, and runs this build's architecture under
# Wine: the packaged vesmer.exe --help, regsvr32 of the packaged Colvane.dll
# (and its unregistration), and a program built against the packaged header
# and import library.
#   package_test.sh CPACK C-COMPILER BUILD-FOLDER SOURCE-FOLDER ARCH OBJDUMP
# ARCH is x86 or x64; OBJDUMP reads both kinds of PE file (x86_64's does).
set -euo pipefail
cpack=$1
compiler=$2
build=$(cd "$3" && pwd)
source=$(cd "$4" && pwd)
arch=$5
objdump=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export VESMER_WINEPREFIX=$build/demo-wineprefix
wine_run() { "$source/cmake/wine-run.sh" "$@"; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
fail() { echo "FAIL: $*"; exit 1; }

partner=$(sed -n 's/^VESMER_PACKAGE_PARTNER_BUILD:PATH=//p' "$build/CMakeCache.txt")
for program in VesmerLib.dll Colvane.dll vesmer.exe; do
    [ -f "$partner/bin/$program" ] ||
        fail "$partner/bin/$program is missing: the package holds both architectures, build both Windows presets"
done
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
zip=$(ls "$work"/out/Vesmer-*-windows.zip)
unzip -q "$zip" -d "$work/unpacked"
top=$(ls -d "$work"/unpacked/Vesmer-*-windows)

expected="README-Windows.md
README.md
bin/x64/Colvane.dll
bin/x64/Colvane.propdesc
bin/x64/VesmerLib.dll
bin/x64/VesmerSettings.exe
bin/x64/columns_host.exe
bin/x64/vesmer.exe
bin/x86/Colvane.dll
bin/x86/Colvane.propdesc
bin/x86/VesmerLib.dll
bin/x86/VesmerSettings.exe
bin/x86/columns_host.exe
bin/x86/vesmer.exe
docs/CLI.md
docs/PATHS.md
docs/colvane.md
docs/settings-window.png
include/vesmerlib.h
lib/VesmerLib.def
lib/x64/VesmerLib.lib
lib/x86/VesmerLib.lib
vesmer-settings.reg"
actual=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "package contents differ:"$'\n'"$actual"
# Each folder holds its own architecture's programs (and the property schema).
for folder in x86:pei-i386 x64:pei-x86-64; do
    for program in "$top/bin/${folder%%:*}"/*.dll "$top/bin/${folder%%:*}"/*.exe; do
        "$objdump" -f "$program" | grep -q "file format ${folder#*:}\$" ||
            fail "$program is not ${folder#*:}"
    done
done
grep -q '^| 64-bit | Explorer (64-bit Explorer).*x64.Colvane\.dll' "$top/README.md" ||
    fail "the README does not say which Colvane.dll goes with which Explorer"
grep -q '^Windows Registry Editor Version 5.00' "$top/vesmer-settings.reg" || fail "the .reg file has no header"
grep -q '^ *VL_GetMetadataOpen$' "$top/lib/VesmerLib.def" || fail "the .def file lacks exports"

help=$(wine_run "$top/bin/$arch/vesmer.exe" --help) || fail "vesmer.exe --help failed"
[[ $help == "usage: vesmer "* ]] || fail "vesmer.exe --help printed: $help"

# A program of a user of the package: the header and the import library
# suffice to build it, and it runs with the packaged DLL beside it.
cat >"$work/user.c" <<'PROGRAM'
#include <stdio.h>
#include "vesmerlib.h"
int main(void)
{
    const char *text = NULL;
    if (VL_Init() != VL_OK || VL_GetLastError(RDFDB_E_NO_MORE_RESULTS, VL_ERRTEXT_MESSAGE, &text) != VL_OK)
        return 1;
    printf("%s\n", text);
    return VL_Deinit();
}
PROGRAM
"$compiler" -I"$top/include" "$work/user.c" -L"$top/lib/$arch" -lVesmerLib -o "$top/bin/$arch/user.exe" ||
    fail "a program does not build against the packaged header and import library"
message=$(wine_run "$top/bin/$arch/user.exe" | tr -d '\r') || fail "the program built against the package does not run"
[ "$message" = "No more results (usually this shouldn't be regarded as an error)." ] ||
    fail "the program built against the package printed: $message"

# The column provider's class; the same GUID in every place it is registered.
clsid='{545ab4c6-b441-4b27-ad80-9eaa46fa4e17}'
server_key="HKCR\\CLSID\\$clsid\\InProcServer32"
dll=$(windows_path "$top/bin/$arch/Colvane.dll")
wine_run regsvr32 /s "$dll" || fail "regsvr32 Colvane.dll failed"
registered=$(wine_run reg query "$server_key" /ve 2>/dev/null | tr -d '\r') || fail "no $server_key after regsvr32"
grep -qiF "$dll" <<<"$registered" || fail "InProcServer32 is not the packaged file: $registered"
wine_run regsvr32 /u /s "$dll" || fail "regsvr32 /u Colvane.dll failed"
if wine_run reg query "$server_key" /ve >/dev/null 2>&1; then fail "$server_key left after regsvr32 /u"; fi
echo "package $(basename "$zip"): contents; $arch: vesmer.exe --help, regsvr32 of Colvane.dll and a program built against it pass"
