#!/usr/bin/env bash
# Inside the private session (see overlay-cpu.sh).
set -euo pipefail
seconds=10
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Moves the pointer back and forth across the screen for as long as it runs.
move_pointer() {
  while :; do
    for x in $(seq 100 20 900); do xdotool mousemove "$x" $((200 + x / 4)); done
    for x in $(seq 900 -20 100); do xdotool mousemove "$x" $((200 + x / 4)); done
  done
}

for mode in on off; do
  out=$(mktemp)
  "$NUVREL_OVERLAY_BENCH" "$mode" >"$out" 2>/dev/null &
  pid=$!
  for _ in $(seq 100); do grep -q ready "$out" && break; sleep 0.05; done
  sleep 1  # let start-up work finish
  move_pointer &
  mover=$!
  start=$(cpu_ticks "$pid")
  sleep "$seconds"
  end=$(cpu_ticks "$pid")
  kill "$mover"; wait "$mover" 2>/dev/null || true
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -f "$out"
  awk -v t=$((end - start)) -v hz="$ticks" -v s="$seconds" -v m="$mode" \
    'BEGIN { printf "companion %-3s: %.1f %% of one core over %d s of pointer movement\n", m, 100 * t / hz / s, s }'
done
