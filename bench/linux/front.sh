# Helpers for the bench scripts that run applications in the private session (sourced).

# Waits until the active window belongs to pid $1 (or, with $2, to any process whose command
# line contains $2: browsers and office suites hand their window to another process), then
# lets the application finish building its tree.
wait_front() {
  local pid=$1 name=${2:-}
  for _ in $(seq 600); do
    local w owner
    w=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{print $NF}') || true
    if [[ "$w" == 0x* ]] && [ "$w" != "0x0" ]; then
      owner=$(xprop -id "$w" _NET_WM_PID 2>/dev/null | awk '{print $NF}') || true
      if [ "$owner" = "$pid" ]; then sleep 1; return 0; fi
      if [ -n "$name" ] && [ -n "$owner" ] && [ -r "/proc/$owner/cmdline" ] &&
        tr '\0' ' ' <"/proc/$owner/cmdline" | grep -q -- "$name"; then
        sleep 1
        return 0
      fi
    fi
    sleep 0.05
  done
  return 1
}
