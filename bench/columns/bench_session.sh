# bench_session.sh - sourced by bench_columns.sh and bench_properties.sh: the
# setup both share around their own files and program.
#
#   bench_session_prepare ROOT NAME
#       sets native, build, work and files; checks that the native programs
#       and NAME.exe are built, sources colvane_session.sh, makes an empty
#       $work/files and a catalogue of $files tracks in $work/catalogue.nt
#   bench_session_start
#       starts the development server with the catalogue, registers Colvane
#       and starts the loopback echo peer, whose port is the first line of
#       $work/echo.port
# VESMER_WINDOWS_BUILD names another Windows build folder (build/windows64).

bench_session_prepare() {
    local root=$1 name=$2
    native=$root/build/native/bin
    build=$(realpath -m "${VESMER_WINDOWS_BUILD:-$root/build/windows}")
    files=1000
    local program
    for program in "$native/rdfdbd" "$native/rdfdbd-catalogue" "$native/loopback_echo" "$build/bin/$name.exe"; do
        [ -x "$program" ] || { echo "$name: $program is missing (build the native and windows presets)" >&2; exit 1; }
    done
    source "$root/tools/explorer_host/colvane_session.sh"

    work=$build/bench/${name#bench_}/work
    rm -rf "$work"
    mkdir -p "$work/files"
    "$native/rdfdbd-catalogue" "$files" >"$work/catalogue.nt"
}

bench_session_start() {
    colvane_session_start "$build" "$work" "$native/rdfdbd" --memory --load "foo=$work/catalogue.nt"
    timeout 300 "$native/loopback_echo" >"$work/echo.port" &
    for _ in $(seq 100); do grep -q . "$work/echo.port" && break; sleep 0.05; done
}
