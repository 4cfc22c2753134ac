#!/usr/bin/env bash
# Installs what is needed, builds everything once with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (with libFuzzer coverage, so
# the same build serves the fuzz targets) and runs every test with ctest, then
# runs the fuzz targets briefly over their corpora, and scripts/fuzz.sh and the
# agent's load bench briefly so that they keep working; then builds under
# ThreadSanitizer (with clang, which compiles these sources in half the time g++
# takes) the test programs that hold a case that ran a thread of its own in the
# first run (each test program's main records those) and runs exactly those
# cases there.
#   TEST_JOBS    build jobs (default: the number of processors)
#   CTEST_JOBS   tests run at once (default: twice the build jobs, since most
#                tests wait on sockets and timers rather than compute)
# Each phase prints its wall and processor time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=${TEST_JOBS:-$(nproc)}
ctest_jobs=${CTEST_JOBS:-$((jobs * 2))}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# Tests play and record audio through the paced null device, never a sound card.
export SOFTPHONE_AUDIO=null

phase() {
  local name=$1
  shift
  local TIMEFORMAT="phase ${name}: %R s wall, %U s user, %S s system"
  time "$@"
}

# One clang build: the test suites under ASan+UBSan and the fuzz targets.
phase configure-asan cmake -S . -B build/clang-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSANITIZE=address,undefined -DWARNINGS_AS_ERRORS=ON -DFUZZ_SECONDS=2
phase build-asan cmake --build build/clang-asan -j "$jobs"
report=$PWD/build/clang-asan/thread-report
rm -rf "$report"
mkdir -p "$report"
phase test-asan env PROJECT_THREAD_REPORT="$report" ctest --test-dir build/clang-asan \
  -j "$ctest_jobs" --output-on-failure --label-exclude fuzz
phase fuzz ctest --test-dir build/clang-asan -j "$jobs" --output-on-failure --label-regex fuzz
# The documented commands keep working, each run briefly on this build: fuzz.sh on
# one target for a few seconds (its corpus left as it is), and the agent's load
# bench in its quick mode.
phase fuzz-script env FUZZ_BUILD=build/clang-asan FUZZ_MERGE=0 FUZZ_JOBS=1 \
  bash scripts/fuzz.sh 0.05 '^ketrel_fuzz_utf8$'
phase agent-load env KETREL_BENCH_BUILD="$PWD/build/clang-asan" bash ketrel/bench/agent_load.sh --quick

# The programs whose cases ran threads, built under ThreadSanitizer.
# The report's files are named "<program>.<pid>".
thread_programs=$(find "$report" -type f -printf '%f\n' | sed 's/\.[0-9]*$//' | sort -u)
phase configure-tsan cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSANITIZE=thread -DWARNINGS_AS_ERRORS=ON
# shellcheck disable=SC2086  # one target per word
phase build-tsan cmake --build build/tsan -j "$jobs" --target ${thread_programs:-thread_tests}
# The cases that ran a thread, by their numbers in the ThreadSanitizer build.
sort -u "$report"/* > build/tsan/ran-threads.txt 2> /dev/null || true
selection=$(ctest --test-dir build/tsan --show-only=json-v1 |
  python3 -c '
import json, sys
ran_threads = set(open(sys.argv[1]).read().split())
tests = json.load(sys.stdin)["tests"]
def case(test):
    # The GoogleTest name the test is run by (ctest may show the value of a parameter
    # in the name instead).
    for argument in test.get("command", []):
        if argument.startswith("--gtest_filter="):
            return argument[len("--gtest_filter="):]
    return test["name"]
built = {case(t): i + 1 for i, t in enumerate(tests)}
numbers = [str(built[n]) for n in sorted(ran_threads) if n in built]
missing = sorted(ran_threads - built.keys())
print("%d cases ran threads, %d of them in programs built here; not built here: %s"
      % (len(ran_threads), len(numbers), " ".join(missing) or "none"), file=sys.stderr)
print(",".join(["0", "0", "0"] + numbers) if numbers else "")
' build/tsan/ran-threads.txt)
if [ -n "$selection" ]; then
  phase test-tsan ctest --test-dir build/tsan -j "$ctest_jobs" --output-on-failure \
    -I "$selection"
else
  # No record (a test program without the project's main): every threads case.
  phase test-tsan ctest --test-dir build/tsan -j "$ctest_jobs" --output-on-failure \
    --label-regex threads
fi
