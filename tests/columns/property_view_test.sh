#!/usr/bin/env bash
# The property handler as the Explorer of Windows Vista to 11 uses it: a
# stand-in for the system's .mp3 handler in place first, Colvane registered
# with regsvr32 over it, and the details view of properties_host.exe for a
# sample folder compared with the expected one: System.Title still comes
# from the system's handler, the Vesmer properties from the database; then
# the Details tab of one file, from the FullDetails list registration
# extended. After
# regsvr32 /u the system's handler is back, with nothing of Colvane's left.
#
#   property_view_test.sh BUILD-DIR RDFDBD SAMPLES-DIR EXPECTED-FILE WORK-DIR
set -euo pipefail
build=$1 rdfdbd=$2 samples=$3 expected=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/explorer_host/colvane_session.sh"
source "$here/../../tools/fake_system_handler/fake_handler_registry.sh"
export VESMER_WINEPREFIX=$build/wineprefix

rm -rf "$work"
folder="$work/Sample {LUID200}"
mkdir -p "$folder"
for name in "Harbour Lights {LUID1}.mp3" "Café Nocturne {LUID2}.mp3" "Duet {LUID3}.mp3" \
    "Winterreise {LUID4}.ogg" "Untitled {LUID5}.mp3" "夜の雪 {LUID7}.flac" "Unknown {LUID999}.mp3" \
    "notes.txt" "Untagged.mp3"; do
    : >"$folder/$name"
done
printf 'TITLE=Harbour Lights (tag)\nrest of the file\n' >"$folder/Harbour Lights {LUID1}.mp3"
printf 'TITLE=Tagged only\n' >"$folder/Untagged.mp3"

fake_handler_session_start "$build" "$work" "$rdfdbd" --memory --load "foo=$samples/catalogue.ttl"

[ "$(property_handler_of .mp3)" = "$colvane_property_clsid" ] || { echo "Colvane does not serve .mp3" >&2; exit 1; }
[ "$(chained_handler_of .mp3)" = "$fake_handler_clsid" ] || { echo "the system's handler is not chained" >&2; exit 1; }
[ -z "$(chained_handler_of .ogg)" ] || { echo ".ogg had no handler, yet one is chained" >&2; exit 1; }

"$colvane_wine_run" "$build/bin/properties_host.exe" --details "Harbour Lights {LUID1}.mp3" "$(windows_path "$folder")" \
    "$(windows_path "$build/bin/Colvane.propdesc")" >"$work/property_view.txt"
cat "$work/property_view.txt"
diff -u "$expected" "$work/property_view.txt"

# Registering again keeps the system's handler as the chained one.
(cd "$build/bin" && "$colvane_wine_run" regsvr32 /s Colvane.dll)
[ "$(chained_handler_of .mp3)" = "$fake_handler_clsid" ] || { echo "a second registration lost the chain" >&2; exit 1; }

(cd "$build/bin" && "$colvane_wine_run" regsvr32 /s /u Colvane.dll)
[ "$(property_handler_of .mp3)" = "$fake_handler_clsid" ] || { echo "the system's .mp3 handler is not restored" >&2; exit 1; }
[ -z "$(chained_handler_of .mp3)" ] || { echo "Chained is left behind" >&2; exit 1; }
if "$colvane_wine_run" reg query "$property_handlers_key\\.ogg" >/dev/null 2>&1; then
    echo "the .ogg entry that registration made is left behind" >&2
    exit 1
fi
[ -z "$(classes_list 'SystemFileAssociations\.mp3' FullDetails)" ] || { echo "the .mp3 Details list is left behind" >&2; exit 1; }
[ "$(classes_list 'SystemFileAssociations\audio' FullDetails)" = 'prop:System.Title' ] ||
    { echo "the inherited Details list changed" >&2; exit 1; }
echo "restored: .mp3 is served by the system's handler again, with the Details list it inherited"
