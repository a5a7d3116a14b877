# colvane_session.sh - sourced by scripts that run Colvane as Explorer would
# in a build's Wine prefix: a development server, Colvane.dll registered with
# regsvr32, and its Port setting in HKCU pointing at the server.
#
#   colvane_session_start BUILD-DIR WORK-DIR RDFDBD SERVER-ARGUMENTS...
#       sets SESSION_PORT and arranges colvane_session_end to run at exit
#   colvane_session_end
#       unregisters, removes the setting and stops the server
#   windows_path UNIX-PATH
#       the path as Wine's drive Z: shows it

colvane_session_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
colvane_wine_run=$colvane_session_here/../../cmake/wine-run.sh
colvane_settings_key='HKCU\Software\Vesmer\ShellExtensions\ColumnProvider'

windows_path() {
    local path=$1
    echo "Z:${path//\//\\}"
}

colvane_session_start() {
    colvane_build=$1 colvane_work=$2
    local rdfdbd=$3
    shift 3
    # The build folder's prefix, unless the caller has chosen one (the demo
    # keeps its own).
    export VESMER_WINEPREFIX=${VESMER_WINEPREFIX:-$colvane_build/wineprefix}
    [ -x "$rdfdbd" ] || { echo "$rdfdbd is missing: build the native preset first" >&2; return 1; }
    mkdir -p "$colvane_work"
    trap colvane_session_end EXIT
    "$colvane_session_here/../rdfdbd/rdfdbd_control.sh" start "$colvane_work/server" "$rdfdbd" -- "$@"
    local state
    read -r state SESSION_PORT <"$colvane_work/server/status"
    [ "$state" = started ] || { cat "$colvane_work/server/err" >&2; return 1; }
    "$colvane_wine_run" reg add "$colvane_settings_key" /v Port /t REG_DWORD /d "$SESSION_PORT" /f >/dev/null
    (cd "$colvane_build/bin" && "$colvane_wine_run" regsvr32 /s Colvane.dll)
}

colvane_session_end() {
    (cd "$colvane_build/bin" && "$colvane_wine_run" regsvr32 /s /u Colvane.dll) || true
    "$colvane_wine_run" reg delete "$colvane_settings_key" /v Port /f >/dev/null 2>&1 || true
    "$colvane_session_here/../rdfdbd/rdfdbd_control.sh" stop "$colvane_work/server"
}
