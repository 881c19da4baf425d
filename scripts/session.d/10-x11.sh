# Private X display for the Linux adapter tests: Xvfb 1920x1080x24 on a display number the
# server picks itself (no race with other sessions), and openbox as the window manager, since
# _NET_ACTIVE_WINDOW and the client list only exist with one.

session_x11_started=""

session_start_x11() {
  [ -n "$session_x11_started" ] && return 0
  session_x11_started=1
  local fdfile="$NUVREL_SESSION_DIR/xvfb.display"
  Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp -noreset \
    9>"$fdfile" >"$NUVREL_SESSION_DIR/xvfb.log" 2>&1 &
  session_track $!
  if ! session_wait 15 grep -q '[0-9]' "$fdfile"; then
    echo "test-session: Xvfb did not start (see $NUVREL_SESSION_DIR/xvfb.log)" >&2
    return 1
  fi
  export DISPLAY=":$(tr -dc '0-9' <"$fdfile")"
  # Xvfb has no GPU: GTK 4's GL renderer falls back to software rendering and keeps the
  # application busy redrawing, and GTK 4 registers with the accessibility registry only once
  # its main loop is idle, so it would never be listed. Cairo draws the same widgets at rest.
  export GSK_RENDERER=cairo
  session_wait 10 xdpyinfo || { echo "test-session: display $DISPLAY not answering" >&2; return 1; }

  openbox --sm-disable >"$NUVREL_SESSION_DIR/openbox.log" 2>&1 &
  session_track $!
  # openbox is ready once the supporting-WM check window carries its name.
  session_wait 15 session_x11_wm_ready || { echo "test-session: openbox did not start" >&2; return 1; }
}

session_x11_wm_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"'
}
