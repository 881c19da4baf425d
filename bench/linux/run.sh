#!/usr/bin/env bash
# Linux adapter figures in one run, inside a private session:
#   - median snapshot time of gtk3-widget-factory and of the Qt probe, by our AT-SPI adapter and
#     by a pyatspi walk of the same tree (goal: ours at least 5x faster);
#   - median active-window capture + JPEG q85 against `scrot -u -q 85` (goal: at least 8x).
# Usage: bench/linux/run.sh [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build/bench}")
runs=${2:-15}
test -x "$build/bench/nuvrel_linux_bench" ||
  "$root/bench/build.sh" "$build" nuvrel_linux_bench nuvrel_probe
export NUVREL_BENCH_BIN="$build/bench/nuvrel_linux_bench"
export NUVREL_BENCH_PROBE
NUVREL_BENCH_PROBE=$(find "$build" -name nuvrel_probe -type f -perm -u+x | head -n1)
export NUVREL_BENCH_RUNS=$runs NUVREL_BENCH_DIR="$root/bench/linux"
exec "$root/scripts/test-session" bash "$root/bench/linux/measure.sh"
