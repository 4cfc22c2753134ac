#!/usr/bin/env bash
# Loads a Ketrel agent (ketrel_agent_bench) with sipp over loopback UDP, beside
# sipp's own answerer as the reference, and prints one table: the highest clean
# OPTIONS rate from one sipp, CPU per transaction, the highest call rate with no
# failed call, CPU per call, and resident memory. The aims are judged against
# sipp's answerer in the same run: a clean OPTIONS rate at or above its own, CPU
# per OPTIONS and per call at or below its own, no failed call at 10,000 calls/s.
#
#   bash ketrel/bench/agent_load.sh [--quick]
#
# The Release build goes to build/release (KETREL_BENCH_BUILD names another);
# every process runs on a 127.x.y.z of this run's own, each sipp run is bounded
# in count and time, and everything started here is stopped by its pid on exit.
# --quick runs fewer, shorter steps (a check that the bench works, not figures).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${KETREL_BENCH_BUILD:-$root/build/release}

step_seconds=3
options_rates=(1000 2000 3000 4000 5000 7500 10000 15000 20000 24000 28000 32000 36000 40000 45000 50000)
call_rates=(250 500 750 1000 1500 2000 3000 4000 6000 8000 10000 12000 14000 16000 20000)
calls_aim=10000
tcp_options_rates=(500 1000 2000 3000 4000 5000 7500 10000 15000 20000)
repeat_rates=(100 1000)
warm_rate=3000
if [ "${1:-}" = "--quick" ]; then
  step_seconds=1
  options_rates=(1000 5000)
  call_rates=(500 1000)
  tcp_options_rates=(500)
  repeat_rates=(100)
  warm_rate=0
  # The check step runs at the aim; here only as fast as the steps go.
  calls_aim=1000
elif [ -n "${1:-}" ]; then
  echo "usage: $0 [--quick]" >&2
  exit 2
fi

for tool in sipp cmake ninja; do
  command -v "$tool" > /dev/null || { echo "agent_load.sh: $tool is not installed" >&2; exit 1; }
done

# Release build of the agent program only, with ccache where it is installed, at
# most three jobs; its output is shown only when it fails.
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=OFF \
    "${launcher[@]}" > /dev/null
fi
if ! build_log=$(cmake --build "$build" -j3 --target ketrel_agent_bench 2>&1); then
  echo "$build_log" >&2
  echo "agent_load.sh: the build of ketrel_agent_bench failed" >&2
  exit 1
fi
agent_bin=$build/bin/ketrel_agent_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/agent_load.XXXXXX")
# An address of this run's own (KETREL_BENCH_ADDRESS names one), so parallel runs
# and a phone on 127.0.0.1 never meet.
address=${KETREL_BENCH_ADDRESS:-127.71.$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))}

# A port that nothing uses on any address for UDP or TCP now (the agent's server
# socket listens on every address, as the library does on the handset).
free_port() {
  local port tries
  for tries in $(seq 1 200); do
    port=$((20000 + RANDOM % 30000))
    if ! ss -Hlaun "sport = :$port" 2> /dev/null | grep -q . &&
       ! ss -Hlatn "sport = :$port" 2> /dev/null | grep -q .; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
server_port=$(free_port)
client_port=$(free_port)
server_pid=

stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2> /dev/null || true
    wait "$server_pid" 2> /dev/null || true
    server_pid=
  fi
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

clock_ticks=$(getconf CLK_TCK)

# utime+stime of a process in clock ticks (fields 14 and 15 of its stat; the
# name in parentheses may hold spaces, so count from its closing parenthesis).
cpu_ticks() {
  local stat
  stat=$(< "/proc/$1/stat")
  stat=${stat##*) }
  local fields
  read -r -a fields <<< "$stat"
  echo $((fields[11] + fields[12]))
}

# Peak resident memory of a process in KiB.
peak_rss_kib() {
  awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"
}

# Waits until something listens on the server's UDP or TCP port (bounded).
wait_listening() {
  local tries
  for tries in $(seq 1 100); do
    if ss -Hlun "sport = :$server_port" 2> /dev/null | grep -q . ||
       ss -Hltn "sport = :$server_port" 2> /dev/null | grep -q .; then return 0; fi
    kill -0 "$server_pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# start_server agent|sipp-options|sipp-calls
start_server() {
  case "$1" in
    agent)
      mkdir -p "$work/device"
      SOFTPHONE_DEVICE_ROOT=$work/device "$agent_bin" --address "$address" \
        --port "$server_port" --seconds 900 > "$work/agent.out" 2> "$work/agent.err" &
      ;;
    sipp-options)
      sipp -sf "$here/sipp/uas_options.xml" -i "$address" -p "$server_port" -nostdin \
        -timeout 900s < /dev/null > /dev/null 2>&1 &
      ;;
    sipp-options-tcp)
      sipp -sf "$here/sipp/uas_options.xml" -t t1 -i "$address" -p "$server_port" -nostdin \
        -timeout 900s < /dev/null > /dev/null 2>&1 &
      ;;
    sipp-calls)
      sipp -sn uas -i "$address" -p "$server_port" -nostdin -timeout 900s \
        < /dev/null > /dev/null 2>&1 &
      ;;
  esac
  server_pid=$!
  wait_listening || { echo "agent_load.sh: $1 did not start" >&2; exit 1; }
  # The CPU figures are read from this pid: it must be the server itself.
  case "$(< "/proc/$server_pid/comm")" in
    ketrel_agent*|sipp) ;;
    *) echo "agent_load.sh: pid $server_pid is not the $1 server" >&2; exit 1 ;;
  esac
}

# The value of column `name` in the last line of a sipp statistics file.
stat_value() {
  awk -F';' -v name="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) col = i }
                          END { if (col) print $col; else print "" }' "$1"
}

# run_step <sipp scenario arguments...> -- rate: one bounded sipp run at `rate`
# for step_seconds; sets step_clean, step_rate (achieved), step_us (server CPU per
# call or transaction, during the run and one second after it), step_failed and
# step_retrans.
run_step() {
  local rate=$1
  shift
  local count=$((rate * step_seconds))
  local stats="$work/step.csv"
  rm -f "$stats"
  local before after rc=0
  before=$(cpu_ticks "$server_pid")
  timeout $((step_seconds + 60)) sipp "$address:$server_port" "$@" -i "$address" \
    -p "$client_port" -r "$rate" -m "$count" -nostdin -trace_stat \
    -stf "$stats" -fd 1 -timeout $((step_seconds + 40))s -timeout_error \
    < /dev/null > /dev/null 2>&1 || rc=$?
  sleep 1
  after=$(cpu_ticks "$server_pid")
  local succeeded failed
  succeeded=$(stat_value "$stats" "SuccessfulCall(C)" 2> /dev/null || echo 0)
  failed=$(stat_value "$stats" "FailedCall(C)" 2> /dev/null || echo 0)
  step_retrans=$(stat_value "$stats" "Retransmissions(C)" 2> /dev/null || echo 0)
  step_rate=$(stat_value "$stats" "CallRate(C)" 2> /dev/null || echo 0)
  step_failed=$((count - ${succeeded:-0}))
  [ "${failed:-0}" -gt "$step_failed" ] && step_failed=$failed
  step_us=$(awk -v t=$((after - before)) -v hz="$clock_ticks" -v n="${succeeded:-0}" \
    'BEGIN { if (n > 0) printf "%.1f", t * 1e6 / hz / n; else print "-" }')
  step_clean=0
  # A step counts only when sipp kept (nearly) the offered pace: a server that
  # answers late slows sipp down instead of failing calls.
  if [ "$rc" -eq 0 ] && [ "$step_failed" -eq 0 ] &&
     awk -v got="${step_rate:-0}" -v want="$rate" 'BEGIN { exit !(got >= 0.9 * want) }'; then
    step_clean=1
  fi
  echo "  $rate/s offered: ${step_rate:-?}/s done, failed $step_failed," \
    "retransmissions ${step_retrans:-?}, server CPU ${step_us} us each" >&2
}

# phase <server kind> <needs no retransmission 0|1> <rates var> <sipp args...>:
# steps the rate up until a step is not clean; sets best_rate, best_us, us_at[rate],
# peak_kib.
declare -A us_at
phase() {
  local kind=$1 strict=$2 rates_name=$3
  shift 3
  local -n rates=$rates_name
  echo "$kind:" >&2
  start_server "$kind"
  best_rate=0
  best_us=-
  us_at=()
  local rate
  for rate in "${rates[@]}"; do
    run_step "$rate" "$@"
    if [ "$step_clean" -eq 1 ] && { [ "$strict" -eq 0 ] || [ "${step_retrans:-1}" -eq 0 ]; }; then
      best_rate=$rate
      best_us=$step_us
      us_at[$rate]=$step_us
    else
      break
    fi
  done
  peak_kib=$(peak_rss_kib "$server_pid")
  stop_server
}

# --- OPTIONS: the agent answers by itself; the reference is sipp with a scenario.
phase agent 1 options_rates -sf "$here/sipp/uac_options.xml"
agent_options_rate=$best_rate agent_options_us=$best_us agent_options_kib=$peak_kib
declare -A agent_options_at
for k in "${!us_at[@]}"; do agent_options_at[$k]=${us_at[$k]}; done
phase sipp-options 1 options_rates -sf "$here/sipp/uac_options.xml"
sipp_options_rate=$best_rate sipp_options_us=$best_us sipp_options_kib=$peak_kib
declare -A sipp_options_at
for k in "${!us_at[@]}"; do sipp_options_at[$k]=${us_at[$k]}; done

# --- OPTIONS over one TCP connection (sipp -t t1 keeps one for the whole run).
phase agent 0 tcp_options_rates -sf "$here/sipp/uac_options.xml" -t t1
agent_tcp_rate=$best_rate agent_tcp_us=$best_us
phase sipp-options-tcp 0 tcp_options_rates -sf "$here/sipp/uac_options.xml" -t t1
sipp_tcp_rate=$best_rate sipp_tcp_us=$best_us

# --- Calls: sipp's own caller; the agent answers through the client API.
phase agent 0 call_rates -sn uac
agent_calls_rate=$best_rate agent_calls_us=$best_us agent_calls_kib=$peak_kib
declare -A agent_calls_at
for k in "${!us_at[@]}"; do agent_calls_at[$k]=${us_at[$k]}; done
phase sipp-calls 0 call_rates -sn uac
sipp_calls_rate=$best_rate sipp_calls_us=$best_us sipp_calls_kib=$peak_kib
declare -A sipp_calls_at
for k in "${!us_at[@]}"; do sipp_calls_at[$k]=${us_at[$k]}; done

# One step at the aimed call rate on a fresh server, whatever the stepping found.
check_calls() {
  echo "$1 at ${calls_aim}/s:" >&2
  start_server "$1"
  run_step "$calls_aim" -sn uac
  check_failed=$step_failed
  check_rate=${step_rate:-0}
  check_clean=$step_clean
  stop_server
}
check_calls agent
agent_check="$check_failed failed, ${check_rate%.*}/s done"
agent_check_clean=$check_clean
check_calls sipp-calls
sipp_check="$check_failed failed, ${check_rate%.*}/s done"

# CPU per OPTIONS once the transactions kept for Timer J (32 s) have gone and their
# memory is reused: one step at warm_rate, a pause past Timer J, the same step
# again on the same server. Sets warm_result to "first -> again" (us).
warm_steps() {
  echo "$1, a step at ${warm_rate}/s and the same 34 s later:" >&2
  start_server "$1"
  run_step "$warm_rate" -sf "$here/sipp/uac_options.xml"
  local first=$step_us
  sleep 34
  run_step "$warm_rate" -sf "$here/sipp/uac_options.xml"
  warm_result="$first -> $step_us"
  stop_server
}
agent_warm=- sipp_warm=-
if [ "$warm_rate" -gt 0 ]; then
  warm_steps agent
  agent_warm=$warm_result
  warm_steps sipp-options
  sipp_warm=$warm_result
fi

# The 2xx repeat: calls whose 200 sipp leaves unacknowledged for 1.2 s; the
# delay of the first repeat of each 200 (due at T1 = 500 ms) from sipp's message
# trace, as p50/p99 in ms and the calls that got no repeat in that time.
repeat_delay() {
  local rate=$1 trace
  rm -f "$work"/uac_2xx_repeat_*_messages.log
  (cd "$work" && timeout $((step_seconds + 60)) sipp "$address:$server_port" \
    -sf "$here/sipp/uac_2xx_repeat.xml" -i "$address" -p "$client_port" -r "$rate" \
    -m $((rate * step_seconds)) -nostdin -trace_msg -timeout $((step_seconds + 40))s \
    < /dev/null > /dev/null 2>&1) || true
  trace=$(ls "$work"/uac_2xx_repeat_*_messages.log 2> /dev/null | head -1)
  [ -n "$trace" ] || { echo "- - -"; return; }
  awk '
    /^----------------------------------------------- / {
      split($3, t, ":"); when = t[1] * 3600000 + t[2] * 60000 + t[3] * 1000; inmsg = 0; next }
    / message received / { inmsg = 1; ok = 0; cid = ""; inv = 0; next }
    inmsg && /^SIP\/2\.0 200 / { ok = 1 }
    inmsg && /^[Cc]all-[Ii][Dd]:/ { cid = $2 }
    inmsg && /^CSeq:.*INVITE/ { inv = 1 }
    inmsg && /^$/ && cid != "" {
      if (ok && inv) { n[cid]++; if (n[cid] == 1) first[cid] = when; else if (n[cid] == 2) print when - first[cid] }
      inmsg = 0 }
    END { for (c in n) { calls++; if (n[c] < 2) missing++ } print "calls", calls + 0, missing + 0 }
  ' "$trace" > "$work/repeat.txt"
  local calls missing
  read -r _ calls missing < <(grep '^calls' "$work/repeat.txt")
  grep -v '^calls' "$work/repeat.txt" | sort -n > "$work/delays.txt"
  awk -v missing="$missing" '{ d[NR] = $1 } END {
      if (NR == 0) { print "- - " missing; exit }
      p50 = d[int((NR - 1) * 0.50) + 1]; p99 = d[int((NR - 1) * 0.99) + 1]
      printf "%.0f %.0f %d\n", p50, p99, missing }' "$work/delays.txt"
}
declare -A agent_repeat sipp_repeat
for kind in agent sipp-calls; do
  echo "$kind, 2xx repeats:" >&2
  start_server "$kind"
  for rate in "${repeat_rates[@]}"; do
    result=$(repeat_delay "$rate")
    echo "  $rate calls/s: p50 p99 ms, calls without a repeat: $result" >&2
    if [ "$kind" = agent ]; then agent_repeat[$rate]=$result; else sipp_repeat[$rate]=$result; fi
  done
  stop_server
done

# CPU per transaction falls as the rate rises (more work per wake-up), so CPU is
# compared at the highest rate both servers ran cleanly: sets common_rate,
# common_agent_us, common_sipp_us and common_ratio (agent / sipp).
compare_at_common_rate() {
  local -n rates=$1 agent_at=$2 sipp_at=$3
  common_rate=0
  local rate
  for rate in "${rates[@]}"; do
    if [ -n "${agent_at[$rate]:-}" ] && [ -n "${sipp_at[$rate]:-}" ]; then common_rate=$rate; fi
  done
  common_agent_us=${agent_at[$common_rate]:--}
  common_sipp_us=${sipp_at[$common_rate]:--}
  common_ratio=$(awk -v a="$common_agent_us" -v s="$common_sipp_us" \
    'BEGIN { if (a != "-" && s != "-" && s > 0) printf "%.2f", a / s; else print "-" }')
}
compare_at_common_rate options_rates agent_options_at sipp_options_at
common_options_rate=$common_rate agent_common_options_us=$common_agent_us
sipp_common_options_us=$common_sipp_us options_ratio=$common_ratio
compare_at_common_rate call_rates agent_calls_at sipp_calls_at
common_calls_rate=$common_rate agent_common_us=$common_agent_us
sipp_common_us=$common_sipp_us ratio=$common_ratio

verdict() { if [ "$1" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
at_most_one() { awk -v x="$1" 'BEGIN { print (x != "-" && x <= 1) ? 1 : 0 }'; }
options_rate_met=$(awk -v a="$agent_options_rate" -v s="$sipp_options_rate" \
  'BEGIN { print (a >= s && a > 0) ? 1 : 0 }')
options_cpu_met=$(at_most_one "$options_ratio")
calls_met=$(at_most_one "$ratio")
check_met=$agent_check_clean

row() { printf '%-44s %24s %24s  %s\n' "$@"; }
echo
echo "Ketrel agent against sipp's own answerer, loopback UDP ($address), one sipp caller," \
  "${step_seconds} s per step; $(date -u '+%Y-%m-%d %H:%M UTC')," \
  "$(nproc) of $(getconf _NPROCESSORS_ONLN) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
row "figure" "ketrel agent" "sipp answerer" "aim"
row "OPTIONS/s, highest clean (no fail, no retr.)" "$agent_options_rate" "$sipp_options_rate" \
  "agent >= sipp: $(verdict "$options_rate_met")"
row "CPU us per OPTIONS at that rate" "$agent_options_us" "$sipp_options_us" "-"
row "CPU us per OPTIONS at ${common_options_rate}/s" "$agent_common_options_us" \
  "$sipp_common_options_us" "agent <= sipp (${options_ratio}x): $(verdict "$options_cpu_met")"
row "CPU us per OPTIONS at ${warm_rate}/s, again 34 s on" "$agent_warm" "$sipp_warm" "-"
row "calls/s, highest with no failed call" "$agent_calls_rate" "$sipp_calls_rate" "-"
row "calls at ${calls_aim}/s ($((calls_aim * step_seconds)) calls)" "$agent_check" "$sipp_check" \
  "no failed call at pace: $(verdict "$check_met")"
row "CPU us per call at ${common_calls_rate}/s" "$agent_common_us" "$sipp_common_us" \
  "agent <= sipp (${ratio}x): $(verdict "$calls_met")"
row "OPTIONS/s over one TCP connection, clean" "$agent_tcp_rate" "$sipp_tcp_rate" "-"
row "CPU us per OPTIONS over TCP at that rate" "$agent_tcp_us" "$sipp_tcp_us" "-"
for rate in "${repeat_rates[@]}"; do
  read -r a50 a99 amiss <<< "${agent_repeat[$rate]}"
  read -r s50 s99 smiss <<< "${sipp_repeat[$rate]}"
  row "2xx repeat delay p50/p99 ms at ${rate} calls/s" "$a50/$a99 ($amiss no repeat)" \
    "$s50/$s99 ($smiss no repeat)" "500 (T1)"
done
row "resident memory peak, OPTIONS steps (KiB)" "$agent_options_kib" "$sipp_options_kib" "-"
row "resident memory peak, call steps (KiB)" "$agent_calls_kib" "$sipp_calls_kib" "-"
