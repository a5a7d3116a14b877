# fake_handler_registry.sh - sourced by the property handler's tests: puts
# the stand-in for the system's media handler (FakeSystemHandler.dll) in
# place as the .mp3 handler of a build's Wine prefix, as Windows has its
# own there before Colvane is registered, with the Details tab list that
# .mp3 inherits from its perceived type (audio), and takes them away again.
#
#   fake_handler_install BUILD-DIR    (VESMER_WINEPREFIX must be set)
#   fake_handler_remove
#   property_handler_of EXTENSION     prints the handler's CLSID, or nothing
#   chained_handler_of EXTENSION      prints the Chained value, or nothing
#   fake_handler_session_start BUILD-DIR WORK-DIR RDFDBD SERVER-ARGUMENTS...
#       the stand-in in place, then colvane_session_start (colvane_session.sh
#       sourced first); at exit the session ends and the stand-in is removed

fake_handler_clsid='{a41d7b3d-859f-432d-9f9f-e978d9770459}'
colvane_property_clsid='{832e44c7-fccc-4765-bf26-83b0dfeca641}'
property_handlers_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\PropertySystem\PropertyHandlers'
fake_handler_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fake_wine_run=$fake_handler_here/../../cmake/wine-run.sh

fake_handler_install() {
    local dll
    dll="Z:$(cd "$1/bin" && pwd)/FakeSystemHandler.dll"
    dll=${dll//\//\\}
    "$fake_wine_run" reg add "HKCR\\CLSID\\$fake_handler_clsid\\InProcServer32" /ve /d "$dll" /f >/dev/null
    "$fake_wine_run" reg add "HKCR\\CLSID\\$fake_handler_clsid\\InProcServer32" /v ThreadingModel /d Both /f >/dev/null
    "$fake_wine_run" reg add "$property_handlers_key\\.mp3" /ve /d "$fake_handler_clsid" /f >/dev/null
    "$fake_wine_run" reg add 'HKCR\.mp3' /v PerceivedType /d audio /f >/dev/null
    "$fake_wine_run" reg add 'HKCR\SystemFileAssociations\audio' /v FullDetails /d 'prop:System.Title' /f >/dev/null
}

fake_handler_remove() {
    "$fake_wine_run" reg delete "$property_handlers_key\\.mp3" /f >/dev/null 2>&1 || true
    "$fake_wine_run" reg delete "HKCR\\CLSID\\$fake_handler_clsid" /f >/dev/null 2>&1 || true
    "$fake_wine_run" reg delete 'HKCR\.mp3' /v PerceivedType /f >/dev/null 2>&1 || true
    "$fake_wine_run" reg delete 'HKCR\SystemFileAssociations\audio' /v FullDetails /f >/dev/null 2>&1 || true
}

# A list of HKCR\KEY (FullDetails, PreviewDetails, InfoTip), or nothing.
classes_list() {
    "$fake_wine_run" reg query "HKCR\\$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p' | head -n 1
}

# `reg query` prints "    NAME    REG_SZ    DATA"; the default value's NAME
# is "(Default)" in English Wine.
registry_text() {
    "$fake_wine_run" reg query "$property_handlers_key\\$1" "${@:2}" 2>/dev/null | tr -d '\r' |
        sed -n 's/.*REG_SZ *//p' | head -n 1
}

property_handler_of() { registry_text "$1" /ve; }
chained_handler_of() { registry_text "$1" /v Chained; }

fake_handler_session_start() {
    local build=$1
    fake_handler_remove
    fake_handler_install "$build"
    trap 'colvane_session_end; fake_handler_remove' EXIT
    colvane_session_start "$@"
    trap 'colvane_session_end; fake_handler_remove' EXIT
}
