#!/usr/bin/env bash
# Runs the sanitized suites of an existing test build (the one scripts/test.sh
# makes) on two processors that busy loops also want, several times, and lists
# every case that failed with the runs it failed in: a case that passes on a quiet
# machine and fails here waits on something it does not wait for. Exits non-zero
# when any case failed. Each run's ctest output is kept in
# <build>/contention/run-<n>.log (the failed cases' output included).
#   bash scripts/contention.sh [runs] [ctest name regex]
#   bash scripts/contention.sh 3                  # the whole suite three times
#   bash scripts/contention.sh 10 'SimExchange|KeysetLink'
#   CONTENTION_BUILD  the build folder (default build/clang-asan)
#   CONTENTION_CPUS   the processors, a taskset list (default 0,1)
#   CONTENTION_LOOPS  busy loops on those processors (default 3)
#   CONTENTION_JOBS   tests run at once (default 4, as scripts/test.sh runs them
#                     on two processors)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
regex=${2:-}
build=${CONTENTION_BUILD:-build/clang-asan}
cpus=${CONTENTION_CPUS:-0,1}
loops=${CONTENTION_LOOPS:-3}
jobs=${CONTENTION_JOBS:-4}

if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "contention.sh: no test build in $build; make it as scripts/test.sh does" >&2
  exit 2
fi

# The sanitizers' options of scripts/test.sh's run (the test programs set up the
# rest themselves).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

logs=$build/contention
rm -rf "$logs"
mkdir -p "$logs"

busy=()
stop_loops() {
  for pid in "${busy[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2> /dev/null || true; done
  busy=()
}
trap stop_loops EXIT
for _ in $(seq "$loops"); do
  taskset -c "$cpus" bash -c 'while :; do :; done' &
  busy+=("$!")
done

selection=(--label-exclude fuzz)
[ -n "$regex" ] && selection+=(-R "$regex")
failures=$logs/failures.txt
: > "$failures"
for run in $(seq "$runs"); do
  started=$(date +%s)
  failed_list=$build/Testing/Temporary/LastTestsFailed.log
  rm -f "$failed_list"
  taskset -c "$cpus" ctest --test-dir "$build" -j "$jobs" --output-on-failure "${selection[@]}" \
    > "$logs/run-$run.log" 2>&1 || true
  seconds=$(($(date +%s) - started))
  summary=$(grep -E '^[0-9]+% tests passed' "$logs/run-$run.log" || echo "no summary (see the log)")
  echo "run $run of $runs: $summary, ${seconds} s"
  if [ -f "$failed_list" ]; then
    # Lines "<number>:<name>".
    while IFS=: read -r _ name; do
      echo "  failed: $name"
      echo "$run $name" >> "$failures"
    done < "$failed_list"
  fi
done

stop_loops
if [ ! -s "$failures" ]; then
  echo "no case failed in $runs runs on processors $cpus beside $loops busy loops"
  exit 0
fi
echo "cases that failed (the runs they failed in; output in $logs/run-<n>.log):"
sort -k2 -k1n "$failures" | awk '
  { if ($2 in runs) runs[$2] = runs[$2] ", " $1; else runs[$2] = $1 }
  END { for (name in runs) print "  " name ": run " runs[name] }' | sort
exit 1
