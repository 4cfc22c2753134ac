#!/usr/bin/env bash
# Runs the softphone logged in to the telephone-system simulator on loopback.
# The simulator takes commands on this terminal (display <line 1>|<line 2>,
# lamp <i> <state>, tone <id>, ring <id>, silent on|off, restart, status, quit;
# call <digits>, voice, hangup, sms <station> <text>, frames <n>: see tools/README.md);
# "quit" or Ctrl-C ends both. The phone's device root (registry, logs) is
# build/run/device unless SOFTPHONE_DEVICE_ROOT names another.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/run -j "$(nproc)"

export SOFTPHONE_DEVICE_ROOT=${SOFTPHONE_DEVICE_ROOT:-$PWD/build/run/device}
mkdir -p "$SOFTPHONE_DEVICE_ROOT"
bin=build/run/bin

# The telephone system lives on 127.0.0.2; the phone logs in as station 1001.
"$bin/login-setup" --system 127.0.0.2 --station 1001 --password 1234

# Without a sound device (headless, no sound server) the phone plays into the null
# audio device; SOFTPHONE_AUDIO_RECORD_DIR=<dir> keeps what it played as WAV files.
if [ -z "${SOFTPHONE_AUDIO:-}" ] && [ ! -d /dev/snd ] && [ -z "${PULSE_SERVER:-}" ] &&
   [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; then
  export SOFTPHONE_AUDIO=null
  echo "run.sh: no sound device here; sounds go to the null audio device" >&2
fi

# On a desktop the keyset face opens in a window.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export SOFTPHONE_DISPLAY=${SOFTPHONE_DISPLAY:-1}; fi

# The Today screen with the softphone's item, beside the phone (a window of its own
# on a desktop): it shows the phone registering, online and its missed calls, and
# a tap on it starts the phone from the "InstallDir" it writes first.
"$bin/today_host" --install --run < /dev/null &
today=$!
stop_today() {
  kill -TERM "$today" 2> /dev/null || true
  wait "$today" 2> /dev/null || true
}

# The phone binds its loopback address only, so that tests run meanwhile, each on
# a 127.x.y.z of its own, can take the signalling port on theirs.
SOFTPHONE_LOCAL_ADDRESS=${SOFTPHONE_LOCAL_ADDRESS:-127.0.0.1} "$bin/softphone" &
phone=$!
stop_phone() {
  kill -TERM "$phone" 2> /dev/null || true
  wait "$phone" 2> /dev/null || true
}
trap 'stop_phone; stop_today' EXIT

"$bin/keyset-simulator" --address 127.0.0.2 --station 1001 --password 1234
