#!/usr/bin/env bash
# Runs bench_latency.exe under Wine: a catalogue of 1,000 tracks and ten
# folders of 1,000 .mp3 files marked with their identifiers, a development
# server with the catalogue, the loopback echo peer and latency_proxy in
# front of both (all native), and Colvane registered in the Windows build's
# prefix with its Port setting naming the proxy.
#
#   bench/columns/bench_latency.sh [ROOT]   (ROOT holds build/native and build/windows)
# VESMER_WINDOWS_BUILD names another Windows build folder (build/windows64).
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
source "$root/bench/columns/bench_session.sh"
bench_session_prepare "$root" bench_latency
[ -x "$native/latency_proxy" ] || { echo "bench_latency: $native/latency_proxy is missing" >&2; exit 1; }
# The warm-up's folder and three rounds for each of the three delays.
for folder in $(seq 0 9); do
    mkdir -p "$work/files/$folder"
    for i in $(seq "$files"); do : >"$work/files/$folder/Track $i-$folder {LUID$i}.mp3"; done
done

bench_session_start
echo_port=$(head -n 1 "$work/echo.port")
timeout 600 "$native/latency_proxy" "$SESSION_PORT" "$echo_port" >"$work/proxy.ports" &
for _ in $(seq 100); do [ "$(wc -l <"$work/proxy.ports")" -ge 3 ] && break; sleep 0.05; done
mapfile -t proxy <"$work/proxy.ports"
# Colvane reaches the server through the proxy; the benchmark reads the
# server's counts directly.
"$colvane_wine_run" reg add "$colvane_settings_key" /v Port /t REG_DWORD /d "${proxy[0]}" /f >/dev/null
"$colvane_wine_run" "$build/bin/bench_latency.exe" "$(windows_path "$work/files")" \
    "$(windows_path "$build/bin/Colvane.propdesc")" "$SESSION_PORT" "${proxy[1]}" "${proxy[2]}"
