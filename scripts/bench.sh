#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them, and prints one table: each figure
# beside its floor or its peer measured in the same run, the aim, and whether the
# figure meets it. Takes a few minutes; uses the telephone system's addresses on
# loopback (127.0.0.2, ports 6000 and 9000), in a private network namespace of its
# own when `unshare -n` is allowed (else on the machine's loopback, where no phone
# may run meanwhile). Pin it to processors of its own with taskset.
#   BENCH_JOBS  build jobs (default: the number of processors)
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."

jobs=${BENCH_JOBS:-$(nproc)}
build=build/bench
wanted=(keyset_latency_bench voice_path_bench face_bench dialog_bench voice_bench ketrel_message_bench
        softphone keyset_simulator_cli login_setup skin_generator_run Havrin)

if [ -z "${BENCH_IN_NETNS:-}" ]; then
  bash scripts/install-deps.sh >&2

  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROJECT_PCH=OFF >&2
  available=$(ninja -C "$build" -t targets all 2> /dev/null | cut -d: -f1)
  targets=()
  for t in "${wanted[@]}"; do
    if grep -qx "$t" <<< "$available"; then targets+=("$t"); fi
  done
  cmake --build "$build" -j "$jobs" --target "${targets[@]}" >&2
  # The runs go into a network namespace of their own, with only its loopback up, so
  # that a phone or test elsewhere on the machine neither takes nor disturbs the
  # telephone system's ports.
  if unshare -n true 2> /dev/null; then
    exec unshare -n env BENCH_IN_NETNS=1 bash "$script" "$@"
  fi
  if unshare -rn true 2> /dev/null; then
    exec unshare -rn env BENCH_IN_NETNS=1 bash "$script" "$@"
  fi
  echo "no private network namespace: running on the machine's loopback" >&2
  netns="the machine's network"
else
  ip link set lo up
  netns="a private network namespace"
fi

bin=$PWD/$build/bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export SOFTPHONE_AUDIO=null

echo "running the benchmarks (a few minutes)" >&2
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Keyset window: login and taps against the simulator.
"$bin/keyset_latency_bench" 5 1000 300 > "$out/latency.txt" 2> "$out/latency.err" ||
  echo "keyset_latency_bench failed: $(tail -1 "$out/latency.err")" >&2
# Voice path against its bare signal processing.
"$bin/voice_path_bench" 5 > "$out/voice_path.txt" 2> "$out/voice_path.err" ||
  echo "voice_path_bench failed: $(tail -1 "$out/voice_path.err")" >&2
# Google Benchmark programs, as JSON.
for b in face_bench dialog_bench; do
  if [ -x "$bin/$b" ]; then
    "$bin/$b" --benchmark_format=json --benchmark_min_time=0.5 > "$out/$b.json" 2> "$out/$b.err" ||
      echo "$b failed: $(tail -1 "$out/$b.err")" >&2
  fi
done

# SIP parse and re-encode, ours beside osip2's and sofia-sip's on the same corpus.
if [ -x "$bin/ketrel_message_bench" ]; then
  "$bin/ketrel_message_bench" > "$out/message.txt" 2> "$out/message.err" ||
    echo "ketrel_message_bench failed: $(tail -1 "$out/message.err")" >&2
fi

# The softphone itself, logged in to the simulator and left idle.
phone_rss_kb=""
phone_idle_cpu=""
if [ -x "$bin/softphone" ] && [ -x "$bin/keyset-simulator" ]; then
  device=$out/device
  mkdir -p "$device"
  export SOFTPHONE_DEVICE_ROOT=$device
  "$bin/login-setup" --system 127.0.0.2 --station 1001 --password 1234 > /dev/null
  mkfifo "$out/sim.in"
  "$bin/keyset-simulator" --address 127.0.0.2 --station 1001 --password 1234 \
    < "$out/sim.in" > "$out/sim.out" 2>&1 &
  sim=$!
  exec 7> "$out/sim.in"
  "$bin/softphone" > "$out/phone.out" 2>&1 &
  phone=$!
  for _ in $(seq 100); do
    grep -q "phone logged in" "$out/sim.out" && break
    sleep 0.1
  done
  if grep -q "phone logged in" "$out/sim.out"; then
    sleep 3
    ticks=$(getconf CLK_TCK)
    cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
    before=$(cpu_of "$phone")
    sleep 10
    after=$(cpu_of "$phone")
    phone_idle_cpu=$(awk -v a="$after" -v b="$before" -v t="$ticks" 'BEGIN { printf "%.2f", (a - b) / t / 10 * 100 }')
    phone_rss_kb=$(awk '/^VmRSS/ { print $2 }' "/proc/$phone/status")
  else
    echo "the softphone did not log in to the simulator" >&2
  fi
  kill -TERM "$phone" 2> /dev/null || true
  wait "$phone" 2> /dev/null || true
  echo quit >&7 || true
  exec 7>&-
  wait "$sim" 2> /dev/null || true
fi

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(getconf _NPROCESSORS_ONLN) processors (this run may use $(nproc): $(taskset -pc $$ 2> /dev/null | sed 's/.*: //')); in $netns; load average (1, 5, 15 min) before the run: $load_before, after: $load_after"
python3 - "$out" "$phone_rss_kb" "$phone_idle_cpu" <<'EOF'
import json, os, sys

out, rss_kb, idle_cpu = sys.argv[1], sys.argv[2], sys.argv[3]

def figures(name):
    values = {}
    path = os.path.join(out, name)
    if os.path.exists(path):
        for line in open(path):
            parts = line.split()
            if len(parts) >= 2:
                values[parts[0]] = float(parts[1])
    return values

def benchmarks(name):
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return []
    try:
        return json.load(open(path)).get("benchmarks", [])
    except ValueError:
        return []

def per_item_us(b):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]
    return b["real_time"] * scale

rows = []
def row(figure, measured, beside, aim, verdict):
    rows.append((figure, measured, beside, aim, verdict))

latency = figures("latency.txt")
if "login_p50" in latency:
    login, floor = latency["login_p50"], latency["login_floor"]
    row("login, window start to logged in (p50 of 5)", "%.1f ms" % login,
        "floor %.1f ms (%.0f ms window wait + protocol waits + %.0f us round trip per frame)"
        % (floor, latency.get("login_window_wait", 0), latency["loopback_round_trip"]),
        "floor + 20 ms", "meets" if login <= floor + 20 else "misses by %.1f ms" % (login - floor - 20))
    if "login_first_frame" in latency:
        row("  of which window start to the first frame", "%.1f ms" % latency["login_first_frame"],
            "floor %.0f ms (the window's wait, then 10 ms before the phone start)"
            % (latency.get("login_window_wait", 0) + 10), "", "")
else:
    row("login, window start to logged in", "not measured", "", "floor + 20 ms", "no result")
if "tap_to_frame_p99" in latency:
    half = latency["loopback_round_trip"] / 2
    row("skin key tap to frame at the peer (one per 110 ms), p50", "%.0f us" % latency["tap_to_frame_p50"],
        "loopback one way %.0f us" % half, "", "")
    p99 = latency["tap_to_frame_p99"]
    row("skin key tap to frame at the peer (one per 110 ms), p99", "%.0f us" % p99,
        "loopback one way %.0f us" % half, "<= 200 us",
        "meets" if p99 <= 200 else "misses")
    if "tap_to_wire_p99" in latency:
        row("  of which tap to the kernel's receive at the peer, p50 / p99",
            "%.0f / %.0f us" % (latency["tap_to_wire_p50"], latency["tap_to_wire_p99"]),
            "the rest is the peer thread's wake-up", "", "")
    if "rapid_tap_to_frame_p99" in latency:
        row("  rapid taps 2 ms apart (each cuts the last beep), p50",
            "%.0f us" % latency["rapid_tap_to_frame_p50"], "", "", "")
        row("  rapid taps 2 ms apart (each cuts the last beep), p99",
            "%.0f us" % latency["rapid_tap_to_frame_p99"], "", "", "")
else:
    row("skin key tap to frame at the peer", "not measured", "", "<= 200 us", "no result")

for b in benchmarks("face_bench"):
    if b.get("run_type", "iteration") != "iteration":
        continue
    us = per_item_us(b)
    name = b["name"].replace("BM_", "")
    aim = "<= 1000 us" if "Face" in name else ""
    verdict = ("meets" if us <= 1000 else "misses") if aim else ""
    row("repaint: " + name, "%.0f us" % us, "", aim, verdict)
dialogs = [b for b in benchmarks("dialog_bench") if b.get("run_type", "iteration") == "iteration"]
for b in dialogs:
    name = b["name"].replace("BM_", "")
    if b.get("error_occurred"):
        row("repaint: dialog " + name, "not measured", "", "", b.get("error_message", "no result"))
        continue
    row("repaint: dialog " + name, "%.0f us" % per_item_us(b), "", "", "")
if not dialogs:
    row("repaint: each secondary dialog", "not measured", "", "", "no result")

voice = figures("voice_path.txt")
bare = voice.get("voice_bare_wakeups")
for codec in ("PCMU", "G729"):
    engine, floor = voice.get("voice_engine_" + codec), voice.get("voice_floor_" + codec)
    if engine is None or floor is None or bare is None:
        row("voice path %s, CPU per second of audio" % codec, "not measured", "", "<= 1.2 x (DSP + wake-ups)", "no result")
        continue
    ratio = engine / (floor + bare) if floor + bare > 0 else float("inf")
    row("voice path %s, CPU per second of audio" % codec, "%.1f ms" % engine,
        "DSP %.1f + 50 bare wake-ups %.1f = %.1f ms (%.2f x)" % (floor, bare, floor + bare, ratio),
        "<= 1.2 x (DSP + wake-ups)", "meets" if ratio <= 1.2 else "misses")
    row("  the same against the DSP alone (frames back to back)", "%.1f ms" % engine,
        "%.1f ms (%.2f x)" % (floor, engine / floor if floor > 0 else float("inf")), "", "")
    paced = voice.get("voice_paced_floor_" + codec)
    if paced is not None:
        row("  the same against the DSP on its own 20 ms clock (no sockets)", "%.1f ms" % engine,
            "%.1f ms (%.2f x)" % (paced, engine / paced if paced > 0 else float("inf")), "", "")
    wakeups = voice.get("voice_wakeups_" + codec)
    if wakeups is not None:
        row("  thread wake-ups per second of audio and call end", "%.0f" % wakeups,
            "50 (one per 20 ms frame)", "", "")
if "rtp_spacing_error_p99" in voice:
    spacing = voice["rtp_spacing_error_p99"]
    row("RTP send spacing error, p99 (kernel's receive times)", "%.2f ms" % spacing, "20 ms packets", "<= 1 ms",
        "meets" if 0 <= spacing <= 1 else "misses")
    if "rtp_read_spacing_error_p99" in voice:
        row("  the same by the times a thread read them", "%.2f ms" % voice["rtp_read_spacing_error_p99"],
            "adds the reader's wake-up", "", "")

# "parser messages/s allocations/msg" rows of the message benchmark.
parsers = {}
message_path = os.path.join(out, "message.txt")
if os.path.exists(message_path):
    for line in open(message_path):
        parts = line.split()
        if len(parts) == 3 and parts[0] != "parser":
            try:
                parsers[parts[0]] = (float(parts[1]), parts[2])
            except ValueError:
                pass
if "ketrel" in parsers:
    rate, allocs = parsers["ketrel"]
    peers = [(name, r, a) for name, (r, a) in parsers.items() if name != "ketrel"]
    beside = "; ".join("%s %.0f msg/s, %s allocs/msg" % p for p in peers) or "no peer built"
    ahead = [name for name, r, _ in peers if r >= rate]
    verdict = ("meets" if not ahead else "misses (%s ahead)" % ", ".join(ahead)) if peers else "peers not built"
    row("SIP parse + re-encode, typical corpus", "%.0f msg/s, %s allocs/msg" % (rate, allocs), beside,
        "ahead of both", verdict)
else:
    row("SIP parse + re-encode", "not measured", "", "ahead of both", "no result")

if rss_kb:
    mb = int(rss_kb) / 1024.0
    row("softphone resident memory, logged in, idle", "%.1f MB" % mb, "", "<= 20 MB",
        "meets" if mb <= 20 else "misses")
    cpu = float(idle_cpu)
    row("softphone idle CPU, logged in (10 s)", "%.2f %%" % cpu, "", "about 0", "meets" if cpu < 0.5 else "misses")
else:
    row("softphone resident memory and idle CPU", "not measured", "", "<= 20 MB, about 0", "no result")

widths = [max(len(r[i]) for r in rows + [("figure", "measured", "floor or peer (same run)", "aim", "verdict")]) for i in range(5)]
def line(r):
    return "| " + " | ".join(r[i].ljust(widths[i]) for i in range(5)) + " |"
print(line(("figure", "measured", "floor or peer (same run)", "aim", "verdict")))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print(line(r))
EOF
