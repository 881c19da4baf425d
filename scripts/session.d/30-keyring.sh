# gnome-keyring on the private session bus, its login keyring created and unlocked with a fixed
# password in the session's own HOME, so libsecret tests never meet a prompt or the
# developer's keyring. Starts the session bus itself when no earlier piece has.

session_keyring_started=""

session_keyring_ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

session_start_keyring() {
  [ -n "$session_keyring_started" ] && return 0
  session_keyring_started=1
  session_private_bus || return 1
  # --unlock reads the password from stdin and creates the login keyring with it.
  printf '%s' "nuvrel-test-keyring" |
    gnome-keyring-daemon --foreground --unlock --components=secrets \
      >"$NUVREL_SESSION_DIR/keyring.log" 2>&1 &
  session_track $!
  session_wait 10 session_keyring_ready ||
    { echo "test-session: gnome-keyring did not start (see $NUVREL_SESSION_DIR/keyring.log)" >&2; return 1; }
}
