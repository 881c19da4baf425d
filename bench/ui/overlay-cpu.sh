#!/usr/bin/env bash
# CPU share of one core used by the overlay process over 10 s while xdotool moves the pointer
# without pause, with the companion on (goal: at most 5 %) and off (goal: about 0 %).
# Usage: bench/ui/overlay-cpu.sh [BUILD_DIR]   (BUILD_DIR defaults to build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build/bench}")
test -x "$build/bench/nuvrel_overlay_bench" || "$root/bench/build.sh" "$build" nuvrel_overlay_bench
export NUVREL_OVERLAY_BENCH="$build/bench/nuvrel_overlay_bench"
exec "$root/scripts/test-session" bash "$root/bench/ui/overlay-measure.sh"
