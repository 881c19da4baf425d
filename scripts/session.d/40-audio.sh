# Private PulseAudio server: a null sink whose monitor is the default source, so whatever a
# test plays into the sink is what the microphone records. A stream of silence keeps the sink
# running: an idle null sink hands out its monitor data in bursts of up to two seconds. Even
# so, the first couple of seconds after the sink is made still come in one block, so the
# session is ready only once a short recording arrives promptly.

# True when 0.1 s of the monitor's audio arrives within a second.
session_audio_flows() {
  local bytes
  bytes=$(timeout 1 parec --device=nuvrel_speaker.monitor --format=s16le --rate=48000 \
    --channels=2 --latency-msec=20 --raw 2>/dev/null | head -c 19200 | wc -c)
  [ "$bytes" -eq 19200 ]
}

session_start_audio() {
  local dir="$NUVREL_SESSION_DIR/pulse"
  mkdir -p "$dir"
  cat >"$dir/session.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native
load-module module-null-sink sink_name=nuvrel_speaker rate=48000 channels=2 sink_properties=device.description=NuvrelSpeaker
set-default-sink nuvrel_speaker
set-default-source nuvrel_speaker.monitor
PA
  mkdir -p -m 700 "$XDG_RUNTIME_DIR/pulse"
  pulseaudio -n -F "$dir/session.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --realtime=no --high-priority=no --log-target=file:"$dir/pulseaudio.log" --log-level=notice &
  session_track $!
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  if ! session_wait 15 pactl info; then
    echo "test-session: PulseAudio did not start (see $dir/pulseaudio.log)" >&2
    cat "$dir/pulseaudio.log" >&2 || true
    return 1
  fi
  pacat --playback --device=nuvrel_speaker --format=s16le --rate=48000 --channels=2 \
    --latency-msec=40 --client-name=nuvrel-silence </dev/zero 2>>"$dir/silence.log" &
  session_track $!
  if ! session_wait 15 bash -c 'pactl list short sink-inputs | grep -q .'; then
    echo "test-session: the silence stream did not start" >&2
    return 1
  fi
  if ! session_wait 15 session_audio_flows; then
    echo "test-session: the audio monitor delivers no data" >&2
    return 1
  fi
}
