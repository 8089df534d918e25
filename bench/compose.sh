#!/usr/bin/env bash
# bench/compose.sh [EXE]: the skin window's composition under Wine. Builds compose_bench.exe in
# the win32 tree (unless EXE is given), opens the installer window on a virtual display of its
# own with a compositing manager and a fresh Wine prefix, and prints the times of 50
# compositions and their median.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_ROOT:-$root/build}
exe=${1:-}
if [ -z "$exe" ]; then
  tree=$out/win32
  cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >"$out/compose.configure.log" 2>&1 \
    || { tail -30 "$out/compose.configure.log"; exit 1; }
  cmake --build "$tree" -j 6 --target compose_bench >"$out/compose.build.log" 2>&1 \
    || { tail -40 "$out/compose.build.log"; exit 1; }
  exe=$tree/bench/compose_bench.exe
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -d "$work/prefix" ] && WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=120
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=:$display
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
# Layered windows are drawn by a compositor, as on Windows.
xcompmgr >"$work/xcompmgr.log" 2>&1 &
pids+=($!)
export WINEPREFIX=$work/prefix
"$root/scripts/wine-prefix" "$WINEPREFIX" >/dev/null
"$root/scripts/wine-run" "$exe" </dev/null 2>"$work/wine.log" || { cat "$work/wine.log"; exit 1; }
