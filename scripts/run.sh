#!/usr/bin/env bash
# Runs the softphone logged in to the telephone-system simulator on loopback.
# The simulator takes commands on this terminal (`help` lists them; the README's
# "The simulator at the terminal" says what each does);
# "quit", Ctrl-C or a kill of this script ends everything it started, a phone that
# a tap on the Today item started included. The phone's device root (registry,
# logs) is device/ in the build folder unless SOFTPHONE_DEVICE_ROOT names another; the
# telephone system lives on SOFTPHONE_SYSTEM_ADDRESS (127.0.0.2) and the phone on
# SOFTPHONE_LOCAL_ADDRESS (127.0.0.1).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Only what runs here: the programs, the modules they load and the skin and sounds,
# in build/run (optimised) or in the build folder SOFTPHONE_BUILD_DIR names, which
# keeps its own configuration once it has one.
build=${SOFTPHONE_BUILD_DIR:-build/run}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" -j "$(nproc)" --target softphone keyset_simulator_cli today_host \
  login_setup Havrin Tobrin Gessaly Pandrel wibro_manager skin_generator_run

case $build in /*) ;; *) build=$PWD/$build ;; esac
export SOFTPHONE_DEVICE_ROOT=${SOFTPHONE_DEVICE_ROOT:-$build/device}
mkdir -p "$SOFTPHONE_DEVICE_ROOT"
bin=$build/bin
system=${SOFTPHONE_SYSTEM_ADDRESS:-127.0.0.2}
# The phone binds its loopback address only, so that tests run meanwhile, each on
# a 127.x.y.z of its own, can take the signalling port on theirs. Exported, as is
# everything below, so that a phone the Today item starts runs as this one does.
export SOFTPHONE_LOCAL_ADDRESS=${SOFTPHONE_LOCAL_ADDRESS:-127.0.0.1}

# The phone logs in as station 1001.
"$bin/login-setup" --system "$system" --station 1001 --password 1234

# Without a sound device (headless, no sound server) the phone plays into the null
# audio device; SOFTPHONE_AUDIO_RECORD_DIR=<dir> keeps what it played as WAV files.
if [ -z "${SOFTPHONE_AUDIO:-}" ] && [ ! -d /dev/snd ] && [ -z "${PULSE_SERVER:-}" ] &&
   [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; then
  export SOFTPHONE_AUDIO=null
  echo "run.sh: no sound device here; sounds go to the null audio device" >&2
fi

# On a desktop the keyset face opens in a window.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export SOFTPHONE_DISPLAY=${SOFTPHONE_DISPLAY:-1}; fi

# The terminal stays the simulator's input although it runs in the background (so
# that a signal to this script is handled at once, not after the simulator ends).
exec 3<&0

# The Today screen and the phone each lead a process group of their own, which a
# phone that a tap on the Today item starts joins: ending the group ends it too.
today=""
phone=""
simulator=""
stop_all() {
  trap '' INT TERM HUP
  for group in $today $phone; do kill -TERM -- "-$group" 2> /dev/null || true; done
  if [ -n "$simulator" ]; then kill -TERM "$simulator" 2> /dev/null || true; fi
  wait 2> /dev/null || true
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

set -m
# The Today screen with the softphone's item, beside the phone (a window of its own
# on a desktop): it shows the phone registering, online and its missed calls, and
# a tap on it starts the phone from the "InstallDir" it writes first.
"$bin/today_host" --install --run < /dev/null &
today=$!
"$bin/softphone" < /dev/null &
phone=$!
set +m

# The telephone system keeps its station's data (what the phone's settings sent)
# in system/ of the build folder, across runs; removing that folder starts it afresh.
"$bin/keyset-simulator" --address "$system" --station 1001 --password 1234 \
  --station-folder "$build/system" <&3 3<&- &
simulator=$!
wait "$simulator"
