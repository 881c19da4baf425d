#!/usr/bin/env bash
# Builds and runs the speech engine figures in a Release build with the benchmarks on.
# Usage: bench/speech/run.sh [build-dir] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
rounds=${2:-7}
"$root/bench/build.sh" "$build" speech_bench
"$build/bench/speech_bench" "$rounds"
