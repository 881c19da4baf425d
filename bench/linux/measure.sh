#!/usr/bin/env bash
# Runs inside scripts/test-session (see run.sh).
set -euo pipefail
bin=$NUVREL_BENCH_BIN
runs=$NUVREL_BENCH_RUNS

# shellcheck source=bench/linux/front.sh
source "$NUVREL_BENCH_DIR/front.sh"

ratio() { python3 -c "print('%.1f' % ($1 / $2))"; }
value() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }

measure_app() {  # name pid
  local ours theirs
  ours=$("$bin" snapshot "$2" "$runs")
  theirs=$(/usr/bin/python3 "$NUVREL_BENCH_DIR/pyatspi_walk.py" "$2" "$runs")
  local o t
  o=$(echo "$ours" | value median_ms)
  t=$(echo "$theirs" | value median_ms)
  echo "$1: ours $o ms ($(echo "$ours" | value elements) elements), pyatspi $t ms ($(echo "$theirs" | value elements) elements), speed-up $(ratio "$t" "$o")x"
}

GDK_BACKEND=x11 gtk3-widget-factory >/dev/null 2>&1 &
gtk=$!
wait_front $gtk
measure_app gtk3-widget-factory $gtk

ours=$("$bin" capture "$runs")
o=$(echo "$ours" | value median_ms)
times=()
for _ in $(seq "$runs"); do
  s=$(date +%s%N)
  scrot -u -q 85 -o "$NUVREL_SESSION_DIR/scrot.jpg"
  e=$(date +%s%N)
  times+=($(( (e - s) / 1000 )))
done
t=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}')
echo "active-window capture + JPEG q85: ours $o ms ($(echo "$ours" | value pixels) pixels), scrot -u -q 85 $t ms, speed-up $(ratio "$t" "$o")x"
kill $gtk; wait $gtk 2>/dev/null || true

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$NUVREL_BENCH_PROBE" --buttons 80 >/dev/null 2>&1 &
qt=$!
wait_front $qt
measure_app "Qt probe" $qt
kill $qt; wait $qt 2>/dev/null || true
