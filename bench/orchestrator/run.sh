#!/usr/bin/env bash
# Builds and runs the orchestrator's answer latency figures in a Release build with the
# benchmarks on. Needs no desktop: the desktop is simulated, the model is a loopback server.
# Usage: bench/orchestrator/run.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-15}
"$root/bench/build.sh" "$build" nuvrel_pipeline_bench
echo "load: $(uptime)"
echo "as the program runs:"
"$build/bench/nuvrel_pipeline_bench" "$runs"
echo "with the allocator's defaults:"
"$build/bench/nuvrel_pipeline_bench" "$runs" --default-allocator
