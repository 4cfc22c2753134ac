#!/usr/bin/env bash
# Runs the message benchmark and prints one table: messages per second and heap
# allocations per message (a plain run), instructions per message (callgrind,
# counting only the measured loop).
#   ketrel/message/bench/run_message_bench.sh [build dir, default build/release]
set -euo pipefail
build=${1:-build/release}
bench=$build/bin/ketrel_message_bench
[ -x "$bench" ] || { echo "no $bench: cmake --build $build --target ketrel_message_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --rounds 20000 > "$work/plain.txt"
rounds=200
messages=$((rounds * 5))
printf '%-10s %14s %18s %18s\n' parser messages/s allocations/msg instructions/msg
tail -n +2 "$work/plain.txt" | while read -r name rate allocations; do
  instructions=n/a
  if command -v valgrind > /dev/null; then
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.$name" \
      "$bench" --parser "$name" --rounds "$rounds" > /dev/null 2>&1
    total=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/cg.$name")
    instructions=$((total / messages))
  fi
  printf '%-10s %14s %18s %18s\n' "$name" "$rate" "$allocations" "$instructions"
done
