#!/usr/bin/env bash
# Runs every fuzz target for the given minutes (default 10), FUZZ_JOBS targets
# at a time (default: the number of processors), in a clang build of their own
# (build/fuzz): AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# coverage as in the test build, but optimised (-O1), which runs the targets
# several times faster than the test build's -O0. Each target starts from its
# corpus in the repository; inputs found in the run that add coverage are merged
# back into that corpus (only those, one file each, named by their content), so
# the next run starts deeper.
# Prints one line per target (runs, runs per second of wall and of processor
# time, inputs added, findings) and exits non-zero when any target found a
# crash, leak, time-out or memory blow-up; the reproducers are kept in
# build/fuzz-runs/<target>/. A target's own -max_len (MAX_LEN of
# add_project_fuzzer) holds here as in the test run.
#   bash scripts/fuzz.sh [minutes] [target name pattern]
#   bash scripts/fuzz.sh 10 'contacts|xml'  # only the targets so named, built and run
#   FUZZ_JOBS=3 bash scripts/fuzz.sh 10     # 19 targets, 3 at a time: about 70 minutes
#   FUZZ_FLAGS   libFuzzer options for every target (default -entropic=0: the
#                entropic schedule's bookkeeping took a quarter to a third of the
#                SIP and agent targets' time for about the same coverage per run)
#   FUZZ_BUILD   the build folder (default build/fuzz, configured as above when it
#                has no CMakeCache.txt yet; the test build build/clang-asan serves too)
#   FUZZ_MERGE   0: the corpora are left as they are (a check that the run works)
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
pattern=${2:-.}
jobs=${FUZZ_JOBS:-$(nproc)}
export FUZZ_FLAGS=${FUZZ_FLAGS--entropic=0}
seconds=$(awk -v m="$minutes" 'BEGIN { s = int(m * 60); print (s < 1 ? 1 : s) }')

bash scripts/install-deps.sh

build=${FUZZ_BUILD:-build/fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSANITIZE=address,undefined -DWARNINGS_AS_ERRORS=ON > /dev/null
fi

# The fuzz targets whose name matches the pattern, from ctest's own list: their
# names (ctest gives a test's command only once its program exists), or, with
# "commands", "<name> <program> <corpus> <options>" for each, the options being
# the target's own (its -max_len) or "-" for none.
list_targets() {
  ctest --test-dir "$build" --label-regex fuzz --show-only=json-v1 | FUZZ_PATTERN=$pattern python3 -c '
import json, os, re, sys
pattern = re.compile(os.environ["FUZZ_PATTERN"])
for test in json.load(sys.stdin)["tests"]:
    if not pattern.search(test["name"]):
        continue
    if sys.argv[1] == "names":
        print(test["name"])
        continue
    command = test.get("command")
    if not command:
        sys.exit("fuzz.sh: ctest gives no command for %s (not built?)" % test["name"])
    own = [arg for arg in command if arg.startswith("-max_len=")]
    print(test["name"], command[0], command[-1], ",".join(own) or "-")
' "$1"
}
list_targets names > "$build/fuzz-names.txt"
if [ ! -s "$build/fuzz-names.txt" ]; then
  echo "no fuzz target matches '$pattern'" >&2
  exit 1
fi
# Only the chosen targets are built (each program is its target's name).
# shellcheck disable=SC2046  # one target per word
cmake --build "$build" -j "$jobs" --target $(cat "$build/fuzz-names.txt")
list_targets commands > "$build/fuzz-targets.txt"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SOFTPHONE_AUDIO=null

runs_root=$PWD/build/fuzz-runs
mkdir -p "$runs_root"

run_one() {
  local name=$1 program=$2 corpus=$3 own=$4 seconds=$5 runs_root=$6
  local dir=$runs_root/$name
  [ "$own" != - ] || own=""
  rm -rf "$dir"
  mkdir -p "$dir/new" "$dir/artifacts"
  # New inputs go to a folder of this run; the corpus is read only.
  local TIMEFORMAT='%R %U %S'
  # shellcheck disable=SC2086  # one option per word
  { time "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 ${own//,/ } $FUZZ_FLAGS \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/new" "$corpus" \
      > "$dir/log.txt" 2>&1 || true; } 2> "$dir/time.txt"
  # Only what adds coverage to the corpus joins it.
  if [ "${FUZZ_MERGE:-1}" != 0 ] && compgen -G "$dir/new/*" > /dev/null; then
    "$program" -merge=1 -merge_control_file="$dir/merge.txt" "$corpus" "$dir/new" \
      > "$dir/merge-log.txt" 2>&1 || true
  fi
}
export -f run_one

before=$(mktemp)
while read -r name program corpus _; do
  echo "$name $(find "$corpus" -type f | wc -l)"
done < "$build/fuzz-targets.txt" > "$before"

echo "fuzzing $(wc -l < "$build/fuzz-targets.txt") targets for $seconds s each, $jobs at a time"
xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3" '"$seconds $runs_root" < "$build/fuzz-targets.txt"

status=0
printf '%-40s %12s %8s %10s %8s  %s\n' target runs runs/s runs/cpu-s added findings
while read -r name program corpus _; do
  dir=$runs_root/$name
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.txt" | grep -o '[0-9]*$' | tail -1)
  secs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$dir/log.txt" | awk '{ print $5 }' | tail -1)
  runs=${runs:-0}
  secs=${secs:-$seconds}
  [ "$secs" -gt 0 ] || secs=1
  per_cpu=$(awk -v r="$runs" 'NR == 1 && $2 + $3 > 0 { printf "%d", r / ($2 + $3) }' "$dir/time.txt")
  had=$(awk -v n="$name" '$1 == n { print $2 }' "$before")
  added=$(( $(find "$corpus" -type f | wc -l) - had ))
  findings=$(find "$dir/artifacts" -type f | wc -l)
  if [ "$findings" -gt 0 ]; then
    status=1
    verdict="$findings: $(find "$dir/artifacts" -type f -printf '%f ')"
  else
    verdict=none
  fi
  printf '%-40s %12s %8s %10s %8s  %s\n' "$name" "$runs" "$((runs / secs))" "${per_cpu:-?}" \
    "$added" "$verdict"
done < "$build/fuzz-targets.txt"
rm -f "$before"
exit "$status"
