#!/bin/sh
# Runs a command with a private PulseAudio server whose only output is a null sink, so the tests
# that play sound have a device to play on (build machines have no sound card).
#   scripts/null-sink.sh COMMAND [ARGS...]
set -eu

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse"
# Clients whose HOME or runtime folder a test changed still find it.
export PULSE_SERVER="unix:$runtime/pulse/native"
home_was=${HOME:-}
export HOME="$runtime"

stop() {
    pulseaudio --kill >/dev/null 2>&1 || true
    rm -rf "$runtime"
}
trap stop EXIT INT TERM

if command -v pulseaudio >/dev/null 2>&1 &&
    pulseaudio --daemonize=yes --exit-idle-time=-1 -n --log-target=stderr \
        --load="module-null-sink sink_name=null" --load="module-native-protocol-unix auth-anonymous=1" \
        2>"$runtime/pulse.log"; then
    # The server answers once its socket is there.
    i=0
    while [ ! -S "$PULSE_RUNTIME_PATH/native" ] && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
else
    echo "null-sink: no PulseAudio server; sound tests will find no output" >&2
    cat "$runtime/pulse.log" >&2 || true
fi

HOME="$home_was" "$@"
