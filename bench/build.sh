#!/usr/bin/env bash
# Builds benchmark targets in a Release tree with the benchmarks on, configuring it first when
# it is new. Usage: bench/build.sh BUILD_DIR TARGET...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVREL_BUILD_BENCH=ON \
    -DNUVREL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target "$@" -j2 >/dev/null
