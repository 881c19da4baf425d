# Headless sway, only when NUVREL_SESSION_WAYLAND=1 (the tests labelled `wayland` set it): a
# wlroots compositor with no GPU, no input devices and no XWayland, whose IPC socket and
# Wayland display live in the session's private runtime folder. scripts/test-session has
# already dropped to an unprivileged user when started as root: sway runs as that user.

session_sway_started=""

session_start_sway() {
  [ "${NUVREL_SESSION_WAYLAND:-0}" = 1 ] || return 0
  [ -n "$session_sway_started" ] && return 0
  session_sway_started=1
  local conf="$NUVREL_SESSION_DIR/sway.conf"
  cat >"$conf" <<CONF
output HEADLESS-1 resolution 1280x800 position 0 0 scale 1
xwayland disable
CONF
  env -u WAYLAND_DISPLAY -u DISPLAY -u SWAYSOCK -u I3SOCK \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$conf" >"$NUVREL_SESSION_DIR/sway.log" 2>&1 &
  local pid=$!
  session_track $pid
  # sway names its socket sway-ipc.<uid>.<pid>.sock and answers on it once its outputs exist.
  local sock
  sock="$XDG_RUNTIME_DIR/sway-ipc.$(id -u).$pid.sock"
  if ! session_wait 15 swaymsg -s "$sock" -t get_outputs; then
    echo "test-session: sway did not start (see $NUVREL_SESSION_DIR/sway.log)" >&2
    cat "$NUVREL_SESSION_DIR/sway.log" >&2 || true
    return 1
  fi
  local display
  display=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'wayland-[0-9]*' -printf '%f\n' | head -n1)
  [ -n "$display" ] || { echo "test-session: sway made no Wayland display" >&2; return 1; }
  export SWAYSOCK="$sock" WAYLAND_DISPLAY="$display"
}
