#!/usr/bin/env bash
# Runs the demo over the builds as they are and checks what it shows: the
# Explorer-like host's details view holds the catalogue's titles and
# authors, `vesmer ls` and `vesmer.exe ls` show the very same cells, and the
# server is gone afterwards.
#   demo_test.sh SOURCE-FOLDER WINDOWS-BUILD-FOLDER
set -euo pipefail
source=$(cd "$1" && pwd)
export VESMER_WINDOWS_BUILD=$(cd "$2" && pwd)
export VESMER_NATIVE_BUILD=$source/build/native
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The screenshots of the demo's windows go here, not into docs/.
export VESMER_DEMO_SCREENSHOT=$work/property-view.png
export VESMER_DEMO_TAB_SCREENSHOT=$work/property-tab.png
export VESMER_DEMO_EDIT_SCREENSHOT=$work/property-tab-edit.png

for program in rdfdbd vesmer; do
    if [ ! -x "$VESMER_NATIVE_BUILD/bin/$program" ]; then
        echo "skipped: the demo needs the native build ($VESMER_NATIVE_BUILD/bin/$program)"
        exit 77
    fi
done

output=$("$source/scripts/demo.sh" --no-build 2>&1) || { echo "$output"; fail "the demo failed"; }
echo "$output"

# The host's rows ("Name | Title | Author", padded) and vesmer's tab-separated
# rows, both as "name<TAB>title<TAB>author" (the host ends its lines with CRLF).
host_rows=$(sed -n '/^== the Explorer-like host/,/^== /p' <<<"$output" | grep ' | ' | sed '2d' |
    tr -d '\r' | sed -E 's/ *\| */\t/g; s/ +$//')
cli_rows=$(sed -n '/^== vesmer ls/,/^== /p' <<<"$output" | grep $'\t')
windows_cli_rows=$(sed -n '/^== vesmer.exe ls/,/^== /p' <<<"$output" | grep $'\t')
[ -n "$host_rows" ] || fail "no details view from the host"
[ "$host_rows" = "$cli_rows" ] || fail "the host and vesmer ls differ:"$'\n'"$host_rows"$'\n---\n'"$cli_rows"
[ "$cli_rows" = "$windows_cli_rows" ] ||
    fail "vesmer ls and vesmer.exe ls differ:"$'\n'"$cli_rows"$'\n---\n'"$windows_cli_rows"

expected_rows=(
    $'Name\tVesmer Title\tVesmer Author'
    $'Duet for Two Shores {LUID3}.flac\tDuet for Two Shores\tAnja Vesterlund,The Quiet Harbour'
    $'Notes.txt\t\t'
    $'Song {LUID4711}.mp3\tSong of the Marker\tKōri Ensemble'
    $'Untitled {LUID5}.mp3\t\tJózef Kramárik'
    $'Winterreise {LUID4}.ogg\tWinterreise,Winter Journey\tJózef Kramárik'
    $'Żurawie {LUID6}.mp3\tŻurawie nad Wisłą\tJózef Kramárik'
)
for row in "${expected_rows[@]}"; do
    grep -qxF "$row" <<<"$cli_rows" || fail "missing row: $row"
done
grep -qxF $'dc:creator/dc:title\tKōri Ensemble\tliteral' <<<"$output" || fail "vesmer get did not show the author"
# The property handler's view: the chained handler's title and the Vesmer values.
property_rows=$(sed -n '/^== the same folder as the Explorer of Windows Vista/,/^== /p' <<<"$output" | tr -d '\r')
grep -qE '^Harbour Lights \{LUID1\}\.mp3 +\| Harbour Lights \(from the tag\) +\| Harbour Lights +\| The Quiet Harbour$' \
    <<<"$property_rows" || fail "the property handler's view lacks its values:"$'\n'"$property_rows"
# Its Details tab: the FullDetails list that registration extended.
grep -qE '^Vesmer Title +\| Harbour Lights$' <<<"$property_rows" ||
    fail "the Details tab lacks Vesmer Title:"$'\n'"$property_rows"

# vesmer.exe takes the settings the demo wrote for Colvane from the registry
# (tab-separated output doubles each backslash).
config=$(env -u VESMER_HOST -u VESMER_PORT -u VESMER_DB -u VESMER_USER -u VESMER_PASSWORD \
    VESMER_WINEPREFIX="$VESMER_WINDOWS_BUILD/demo-wineprefix" \
    "$source/cmake/wine-run.sh" "$VESMER_WINDOWS_BUILD/bin/vesmer.exe" config | tr -d '\r') ||
    fail "vesmer.exe config failed"
port=$(grep -oE 'on 127\.0\.0\.1:[0-9]+' <<<"$output" | head -n 1 | cut -d: -f2)
grep -qxF "port"$'\t'"$port"$'\t''HKCU\\Software\\Vesmer\\ShellExtensions\\ColumnProvider\\Port' <<<"$config" ||
    fail "vesmer.exe config does not show the registry's port $port:"$'\n'"$config"
grep -qxF "db"$'\t''foo'$'\t''HKCU\\Software\\Vesmer\\ShellExtensions\\ColumnProvider\\DatabaseName' <<<"$config" ||
    fail "vesmer.exe config does not show the registry's database:"$'\n'"$config"

pid=$(grep -oE 'rdfdbd \(pid [0-9]+\)' <<<"$output" | grep -oE '[0-9]+')
# The server is started by the launcher script, so once stopped it may stay a
# zombie until init reaps it; a zombie has stopped.
state=$(ps -o stat= -p "$pid" 2>/dev/null || true)
if [ -n "$state" ] && [ "${state#Z}" = "$state" ]; then fail "rdfdbd (pid $pid) is still running"; fi
echo "demo: the host's details view, vesmer ls and vesmer.exe ls agree; vesmer.exe reads Colvane's settings; the server has stopped"
