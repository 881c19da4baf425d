#!/usr/bin/env bash
# Builds and runs the speech engine figures in a Release build with the benchmarks on.
# Usage: bench/speech/run.sh [build-dir] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
rounds=${2:-7}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVREL_BUILD_BENCH=ON \
    -DNUVREL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target speech_bench -j2 >/dev/null
"$build/bench/speech_bench" "$rounds"
