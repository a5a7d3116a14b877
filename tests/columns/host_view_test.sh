#!/usr/bin/env bash
# The whole road as Explorer takes it: Colvane.dll registered with regsvr32
# in the build's Wine prefix, its Port setting in HKCU, a development server
# with the sample catalogue, and the details view that the Explorer-like
# host prints for a sample folder, compared with the expected one.
#
#   host_view_test.sh BUILD-DIR RDFDBD SAMPLES-DIR EXPECTED-FILE WORK-DIR
set -euo pipefail
build=$1 rdfdbd=$2 samples=$3 expected=$4 work=$5
source "$(dirname "$0")/../../tools/explorer_host/colvane_session.sh"

rm -rf "$work"
# A marker in the folder's name identifies none of its files.
folder="$work/Sample {LUID200}"
mkdir -p "$folder/Subfolder {LUID1}"
for name in "Harbour Lights {LUID1}.mp3" "Café Nocturne {LUID2}.mp3" "Duet {LUID3}.mp3" \
    "Winterreise {LUID4}.ogg" "Untitled {LUID5}.mp3" "Żurawie {LUID6}.mp3" "夜の雪 {LUID7}.flac" \
    "Say Hi {LUID8}.mp3" "Song {LUID4711}.mp3" "Unknown {LUID999}.mp3" "notes.txt"; do
    : >"$folder/$name"
done

colvane_session_start "$build" "$work" "$rdfdbd" --memory --load "foo=$samples/catalogue.ttl"
"$colvane_wine_run" "$build/bin/columns_host.exe" "$(windows_path "$folder")" >"$work/details_view.txt"
cat "$work/details_view.txt"
diff -u "$expected" "$work/details_view.txt"
