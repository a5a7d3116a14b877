#!/usr/bin/env bash
# The whole road as Explorer takes it: Colvane.dll registered with regsvr32
# in the build's Wine prefix, its Port setting written to HKCU with reg, a
# development server with the sample catalogue, and the details view that
# the Explorer-like host prints for a sample folder, compared with the
# expected one. Everything is undone at the end.
#
#   host_view_test.sh BUILD-DIR RDFDBD SAMPLES-DIR EXPECTED-FILE WORK-DIR
set -euo pipefail
build=$1 rdfdbd=$2 samples=$3 expected=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../cmake/wine-run.sh
export VESMER_WINEPREFIX=$build/wineprefix
bin=$build/bin
settings_key='HKCU\Software\Vesmer\ShellExtensions\ColumnProvider'

[ -x "$rdfdbd" ] || { echo "$rdfdbd is missing: build the native preset first" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
# A marker in the folder's name identifies none of its files.
folder="$work/Sample {LUID200}"
mkdir -p "$folder/Subfolder {LUID1}"
for name in "Harbour Lights {LUID1}.mp3" "Café Nocturne {LUID2}.mp3" "Duet {LUID3}.mp3" \
    "Winterreise {LUID4}.ogg" "Untitled {LUID5}.mp3" "Żurawie {LUID6}.mp3" "夜の雪 {LUID7}.flac" \
    "Say Hi {LUID8}.mp3" "Song {LUID4711}.mp3" "Unknown {LUID999}.mp3" "notes.txt"; do
    : >"$folder/$name"
done

cleanup() {
    (cd "$bin" && "$wine_run" regsvr32 /s /u Colvane.dll) || true
    "$wine_run" reg delete "$settings_key" /v Port /f >/dev/null 2>&1 || true
    "$here/rdfdbd_control.sh" stop "$work/server"
}
trap cleanup EXIT

"$here/rdfdbd_control.sh" start "$work/server" "$rdfdbd" -- --memory --load "foo=$samples/catalogue.ttl"
read -r state port <"$work/server/status"
[ "$state" = started ] || { cat "$work/server/err" >&2; exit 1; }
"$wine_run" reg add "$settings_key" /v Port /t REG_DWORD /d "$port" /f >/dev/null
(cd "$bin" && "$wine_run" regsvr32 /s Colvane.dll)

windows_folder="Z:${folder//\//\\}"
"$wine_run" "$bin/columns_host.exe" "$windows_folder" >"$work/details_view.txt"
cat "$work/details_view.txt"
diff -u "$expected" "$work/details_view.txt"
