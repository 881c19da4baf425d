#!/usr/bin/env bash
# Builds the soak bench in the test tree and runs it, niced, in a private desktop session.
# Usage: bench/soak/run.sh [questions] [block] [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
questions=${1:-300}
block=${2:-50}
build=${3:-$root/build/default}
cmake --build "$build" --target nuvrel_soak_bench nuvrel -j2 >/dev/null
exec nice -n 10 "$root/scripts/test-session" "$build/bench/nuvrel_soak_bench" "$questions" "$block"
