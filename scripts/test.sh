#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test with ctest; then builds the
# threaded suites under ThreadSanitizer and the fuzz targets with libFuzzer, and
# runs those too.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Tests play and record audio through the paced null device, never a sound card.
export SOFTPHONE_AUDIO=null

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DSANITIZE=address,undefined -DWARNINGS_AS_ERRORS=ON
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure --label-exclude fuzz
ctest --test-dir build/asan -j "$jobs" --output-on-failure --label-regex fuzz

# Threaded suites under ThreadSanitizer (tests labelled "threads").
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DSANITIZE=thread -DWARNINGS_AS_ERRORS=ON
cmake --build build/tsan -j "$jobs" --target thread_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  ctest --test-dir build/tsan -j "$jobs" --output-on-failure --label-regex threads

# Fuzz targets, each run briefly over its seed corpus.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSANITIZE=address,undefined
cmake --build build/fuzz -j "$jobs" --target fuzzers
ctest --test-dir build/fuzz -j "$jobs" --output-on-failure --label-regex fuzz
