# property_sheet_session.sh - sourced after colvane_session.sh by scripts
# that open the "Vesmer" tab in a real window: a private X server (Xvfb)
# and property_sheet_host.exe run on a Wine desktop of its own there.
#
#   property_sheet_display_start WORK-DIR
#       starts Xvfb on a free display; sets DISPLAY
#   property_sheet_display_end
#   property_sheet_run BUILD-DIR ARGUMENTS...
#       runs property_sheet_host.exe with the arguments on that display

property_sheet_display_start() {
    local work=$1
    for tool in Xvfb; do
        command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; return 1; }
    done
    local number
    property_sheet_display=
    for number in $(seq $((100 + RANDOM % 400)) 599); do
        if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then
            property_sheet_display=$number
            break
        fi
    done
    [ -n "$property_sheet_display" ] || { echo "no free X display" >&2; return 1; }
    Xvfb ":$property_sheet_display" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    property_sheet_xvfb=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$property_sheet_display" ] && break; sleep 0.05; done
    export DISPLAY=:$property_sheet_display
}

property_sheet_display_end() {
    [ -n "${property_sheet_xvfb:-}" ] || return 0
    kill "$property_sheet_xvfb" 2>/dev/null || true
    wait "$property_sheet_xvfb" 2>/dev/null || true
    property_sheet_xvfb=
}

# A desktop of its own on this X server: the prefix's default desktop may
# have been started without a display by other tests.
property_sheet_run() {
    local build=$1
    shift
    "$colvane_wine_run" explorer "/desktop=Vesmer$property_sheet_display,800x600" \
        "$build/bin/property_sheet_host.exe" "$@"
}
