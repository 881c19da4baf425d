# Private D-Bus session bus and the AT-SPI accessibility bus, with accessibility switched on
# (IsEnabled) before any test application starts, so Qt and GTK export their trees.
# Later pieces reuse DBUS_SESSION_BUS_ADDRESS when this one has set it.

session_atspi_started=""

session_start_atspi() {
  [ -n "$session_atspi_started" ] && return 0
  session_atspi_started=1
  # The launcher publishes the bus address on the X root window too: start the display first.
  if declare -F session_start_x11 >/dev/null; then session_start_x11 || return 1; fi

  session_private_bus || return 1
  unset DBUS_SESSION_BUS_PID NO_AT_BRIDGE AT_SPI_BUS_ADDRESS

  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$NUVREL_SESSION_DIR/atspi.log" 2>&1 &
  session_track $!
  session_wait 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress ||
    { echo "test-session: AT-SPI bus launcher did not start" >&2; return 1; }
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
  local a11y
  a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
  # The registry answers once at-spi2-registryd is up on the accessibility bus.
  session_wait 10 dbus-send --bus="$a11y" --print-reply --dest=org.a11y.atspi.Registry \
    /org/a11y/atspi/accessible/root org.a11y.atspi.Accessible.GetChildren ||
    { echo "test-session: AT-SPI registry did not start" >&2; return 1; }
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
