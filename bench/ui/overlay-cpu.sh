#!/usr/bin/env bash
# CPU share of one core used by the overlay process over 10 s while xdotool moves the pointer
# without pause, with the companion on (goal: at most 5 %) and off (goal: about 0 %).
# Usage: bench/ui/overlay-cpu.sh [BUILD_DIR]   (BUILD_DIR defaults to build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build/bench}")
if [ ! -x "$build/bench/nuvrel_overlay_bench" ]; then
  test -f "$build/build.ninja" || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DNUVREL_BUILD_BENCH=ON -DNUVREL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target nuvrel_overlay_bench >/dev/null
fi
export NUVREL_OVERLAY_BENCH="$build/bench/nuvrel_overlay_bench"
exec "$root/scripts/test-session" bash "$root/bench/ui/overlay-measure.sh"
