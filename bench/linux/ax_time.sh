#!/usr/bin/env bash
# The frontmost application's snapshot plus extraction as `nuvrel-cli ax time` measures it (in
# process, as each press does), against a pyatspi walk of the same tree, on gtk3-widget-factory
# and on the Qt probe, in one private session. Both medians come from the same run.
# Usage: bench/linux/ax_time.sh NUVREL_CLI NUVREL_PROBE [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${NUVREL_SESSION_DIR:-}" ]; then
  exec "$root/scripts/test-session" bash "$0" "$@"
fi
cli=$(realpath "$1")
probe=$(realpath "$2")
runs=${3:-15}

# shellcheck source=bench/linux/front.sh
source "$root/bench/linux/front.sh"

measure() {  # name pid
  local ours theirs
  ours=$("$cli" ax time --runs "$runs")
  theirs=$(/usr/bin/python3 "$root/bench/linux/pyatspi_walk.py" "$2" "$runs")
  python3 - "$1" "$ours" "$theirs" <<'PY'
import json, re, sys
name, ours, theirs = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3]
t = float(re.search(r"median_ms=([0-9.]+)", theirs).group(1))
n = re.search(r"elements=([0-9]+)", theirs).group(1)
print(f"{name}: ax time median {ours['median_ms']:.2f} ms (min {ours['min_ms']:.2f}, "
      f"{ours['elements']} elements extracted), pyatspi walk {t:.2f} ms ({n} nodes), "
      f"speed-up {t / ours['median_ms']:.1f}x")
PY
}

GDK_BACKEND=x11 gtk3-widget-factory >/dev/null 2>&1 &
gtk=$!
wait_front $gtk
measure gtk3-widget-factory $gtk
kill $gtk; wait $gtk 2>/dev/null || true

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$probe" --buttons 80 >/dev/null 2>&1 &
qt=$!
wait_front $qt
measure "Qt probe" $qt
kill $qt; wait $qt 2>/dev/null || true
