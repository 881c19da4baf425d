#!/usr/bin/env bash
# Builds and runs the orchestrator's answer latency figures in a Release build with the
# benchmarks on. Needs no desktop: the desktop is simulated, the model is a loopback server.
# Usage: bench/orchestrator/run.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-15}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVREL_BUILD_BENCH=ON \
    -DNUVREL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target nuvrel_pipeline_bench -j2 >/dev/null
echo "load: $(uptime)"
echo "as the program runs:"
"$build/bench/nuvrel_pipeline_bench" "$runs"
echo "with the allocator's defaults:"
"$build/bench/nuvrel_pipeline_bench" "$runs" --default-allocator
