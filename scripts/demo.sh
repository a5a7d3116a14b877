#!/usr/bin/env bash
# The system end to end, on one machine: the development server with the
# sample catalogue, a folder of media files named with {LUID...} markers,
# Colvane registered in a private Wine prefix with settings pointing at the
# server, the Explorer-like host printing the folder's details view, and the
# vesmer command line on the same folder.
#
#   scripts/demo.sh [--no-build]
#
# `./run demo` installs what is missing first, then runs this. --no-build
# uses the builds as they are, in build/native and build/windows (or in
# VESMER_NATIVE_BUILD and VESMER_WINDOWS_BUILD). Nothing is left running
# afterwards: the server and the prefix's wineserver are stopped on every
# way out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=yes
case "${1:-}" in
--no-build) build=no ;;
"") ;;
*) echo "usage: scripts/demo.sh [--no-build]" >&2; exit 2 ;;
esac

native_build=$(realpath -m "${VESMER_NATIVE_BUILD:-build/native}")
windows_build=$(realpath -m "${VESMER_WINDOWS_BUILD:-build/windows}")
native=$native_build/bin
windows=$windows_build/bin
# A prefix of the demo's own: registering Colvane and its settings there
# leaves the prefix the Windows tests use as it was.
export VESMER_WINEPREFIX=$windows_build/demo-wineprefix
work=$(mktemp -d)
server_dir=$work/server
server_started=

say() { printf '\n== %s\n' "$*"; }
wine_run() { "$root/cmake/wine-run.sh" "$@"; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

cleanup() {
    if [ -n "$server_started" ]; then
        tools/rdfdbd/rdfdbd_control.sh stop "$server_dir" || true
    fi
    if [ -d "$VESMER_WINEPREFIX" ]; then
        WINEPREFIX=$VESMER_WINEPREFIX wineserver -k 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "$build" = yes ]; then
    # Only what the demo runs: the server and vesmer natively; VesmerLib.dll,
    # Colvane.dll, the Explorer-like host and vesmer.exe for Windows.
    targets_native=(rdfdbd vesmer)
    targets_windows=(vesmerlib colvane columns_host properties_host property_sheet_host fake_system_handler vesmer)
    for preset in native windows; do
        targets_name="targets_$preset[@]"
        say "building ${!targets_name} with the $preset preset (log: build/$preset-demo.log)"
        mkdir -p build
        if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$(nproc)" --target "${!targets_name}"; } \
            >"build/$preset-demo.log" 2>&1; then
            tail -30 "build/$preset-demo.log"
            exit 1
        fi
    done
fi
for program in "$native/rdfdbd" "$native/vesmer" "$windows/Colvane.dll" "$windows/columns_host.exe" \
    "$windows/properties_host.exe" "$windows/FakeSystemHandler.dll" "$windows/vesmer.exe"; do
    [ -e "$program" ] || { echo "demo: $program is missing; run scripts/demo.sh without --no-build" >&2; exit 1; }
done

say "starting the development server rdfdbd on 127.0.0.1 with the sample catalogue"
server_started=yes
tools/rdfdbd/rdfdbd_control.sh start "$server_dir" "$native/rdfdbd" -- --memory \
    --load foo=server/samples/catalogue.ttl --load foo=server/samples/schema.ttl || true
read -r state port <"$server_dir/status"
[ "$state" = started ] || { cat "$server_dir/err" >&2; echo "demo: rdfdbd did not start" >&2; exit 1; }
server_pid=$(cat "$server_dir/pid")
echo "rdfdbd (pid $server_pid) serves the database foo on 127.0.0.1:$port"

say "making a sample folder of media files, most named with a {LUID...} marker"
folder=$work/Music
mkdir "$folder"
for name in \
    "Harbour Lights {LUID1}.mp3" \
    "Duet for Two Shores {LUID3}.flac" \
    "Winterreise {LUID4}.ogg" \
    "Untitled {LUID5}.mp3" \
    "Yoru no yuki {LUID7}.ogg" \
    "Żurawie {LUID6}.mp3" \
    "Song {LUID4711}.mp3" \
    "Holiday.jpg" \
    "Notes.txt"; do
    : >"$folder/$name"
done
ls -1 "$folder"

say "registering Colvane.dll in the private Wine prefix $VESMER_WINEPREFIX"
[ -f "$VESMER_WINEPREFIX/.vesmer-ready" ] || echo "(making the prefix first: some seconds, once)"
# Windows has a media handler of its own for .mp3; a stand-in from the tests
# takes its place here (it reads "TITLE=..." from the file), so that the
# property handler has one to chain to.
fake_clsid='{a41d7b3d-859f-432d-9f9f-e978d9770459}'
# The prefix is kept between runs: an earlier run's registration is taken
# back first, or Colvane would take the stand-in written below for a
# handler installed after it and leave .mp3 to it.
wine_run regsvr32 /s /u "$(windows_path "$windows/Colvane.dll")" || true
wine_run reg add "HKCR\\CLSID\\$fake_clsid\\InProcServer32" /ve /d "$(windows_path "$windows/FakeSystemHandler.dll")" /f >/dev/null
wine_run reg add "HKCR\\CLSID\\$fake_clsid\\InProcServer32" /v ThreadingModel /d Both /f >/dev/null
wine_run reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\PropertySystem\PropertyHandlers\.mp3' \
    /ve /d "$fake_clsid" /f >/dev/null
printf 'TITLE=Harbour Lights (from the tag)\n' >"$folder/Harbour Lights {LUID1}.mp3"
wine_run regsvr32 /s "$(windows_path "$windows/Colvane.dll")"
# The settings as the package's example .reg file has them, with this port.
sed "s/^\"Port\"=dword:.*/\"Port\"=dword:$(printf '%08x' "$port")\r/" packaging/vesmer-settings.reg \
    >"$work/settings.reg"
wine_run regedit /S "$(windows_path "$work/settings.reg")"
echo "HKCU\\Software\\Vesmer\\ShellExtensions\\ColumnProvider:"
echo "  HostName=127.0.0.1 Port=$port DatabaseName=foo UserName=admin (the server's admin has no password)"

say "the Explorer-like host over the folder: its details view with the Vesmer columns"
wine_run "$windows/columns_host.exe" "$(windows_path "$folder")"

say "the same folder as the Explorer of Windows Vista to 11 shows it: the property handler"
echo "(System.Title from the .mp3 handler that was there before; Vesmer Title and Author from Colvane;"
echo " then the Details tab of one file's Properties, the rows of the FullDetails list registration extended)"
wine_run "$windows/properties_host.exe" --details "Harbour Lights {LUID1}.mp3" "$(windows_path "$folder")" \
    "$(windows_path "$windows/Colvane.propdesc")" 2>/dev/null

say "vesmer get: the title and the author's title of one file"
"$native/vesmer" --port "$port" get "$folder/Song {LUID4711}.mp3" dc:title dc:creator/dc:title

say "vesmer ls: the same details view, from the command line"
"$native/vesmer" --port "$port" ls "$folder"

say "vesmer.exe ls: the Windows build of the command line, under Wine"
wine_run "$windows/vesmer.exe" --port "$port" ls "$(windows_path "$folder")"

# The screenshots go to VESMER_DEMO_SCREENSHOT, VESMER_DEMO_TAB_SCREENSHOT and
# VESMER_DEMO_EDIT_SCREENSHOT, by default into build/demo, so that a checkout
# stays as it was; `./run pictures` points them at the README's pictures in
# docs/.
mkdir -p build/demo
screenshot=${VESMER_DEMO_SCREENSHOT:-build/demo/property-view.png}
if command -v Xvfb >/dev/null && command -v import >/dev/null; then
    say "the property handler's details view in a real ListView window, under Xvfb: $screenshot"
    bash tools/explorer_host/property_window.sh "$windows_build" "$folder" "$screenshot"
fi

tab_screenshot=${VESMER_DEMO_TAB_SCREENSHOT:-build/demo/property-tab.png}
if command -v Xvfb >/dev/null && command -v import >/dev/null; then
    say "the Vesmer tab of a file's Properties in a real property sheet, under Xvfb: $tab_screenshot"
    bash tools/explorer_host/property_tab_picture.sh "$windows_build" "$work/tab" "$tab_screenshot" \
        "$(windows_path "$folder/Song {LUID4711}.mp3")"
fi

edit_screenshot=${VESMER_DEMO_EDIT_SCREENSHOT:-build/demo/property-tab-edit.png}
if command -v Xvfb >/dev/null && command -v import >/dev/null; then
    say "the Vesmer tab being edited (a new title, a second author; not applied): $edit_screenshot"
    bash tools/explorer_host/property_tab_picture.sh "$windows_build" "$work/tab-edit" "$edit_screenshot" \
        "$(windows_path "$folder/Song {LUID4711}.mp3")" \
        --title "Song of the Marker (live)" --author "Kōri Ensemble" --author "Nova Ekdahl" --no-apply
fi

say "vesmer.exe faces: which face serves each file type, as the registry says"
wine_run "$windows/vesmer.exe" faces | tr -d '\r'

say "stopping the server"
tools/rdfdbd/rdfdbd_control.sh stop "$server_dir"
server_started=
echo "done; nothing is left running"
