#!/usr/bin/env bash
# Runs the parse scaling benchmark twice and prints one table: for each shape
# and size, Ketrel's processor time per byte with the C library's allocator as
# it comes, then with its mmap and trim thresholds pinned high (so that no
# buffer of 64 KiB to 1 MiB is handed back to the system and faulted in again
# at every message; what is left is the parsers' own cost), and sofia-sip's on
# the same bytes; beside each, how many times the shape's 8 KiB row it is (a
# parser linear in its input stays near 1).
#   ketrel/message/bench/run_parse_scaling.sh [build dir, default build/release]
set -euo pipefail
build=${1:-build/release}
bench=$build/bin/ketrel_parse_scaling_bench
[ -x "$bench" ] || { echo "no $bench: cmake --build $build --target ketrel_parse_scaling_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --benchmark_min_time=0.3 --benchmark_format=json > "$work/default.json"
GLIBC_TUNABLES=glibc.malloc.mmap_threshold=67108864:glibc.malloc.trim_threshold=134217728 \
  "$bench" --benchmark_min_time=0.3 --benchmark_format=json > "$work/pinned.json"
python3 - "$work/default.json" "$work/pinned.json" <<'PY'
import json, sys
def load(path):
    rows = {}
    for b in json.load(open(path))["benchmarks"]:
        parser, shape, size = b["name"].split("/")
        rows.setdefault((shape, int(size)), {})[parser] = 1e9 / b["bytes_per_second"]
    return rows
default, pinned = load(sys.argv[1]), load(sys.argv[2])
columns = [("ketrel", default), ("ketrel", pinned), ("sofia-sip", default)]
print("%-18s %8s  %18s  %18s  %18s" % ("", "", "ketrel", "ketrel, pinned", "sofia-sip"))
print("%-18s %8s" % ("shape", "bytes") + "  %9s %8s" % ("ns/byte", "x 8 KiB") * 3)
first = {}
for key in default:
    line = "%-18s %8d" % key
    for n, (parser, rows) in enumerate(columns):
        cost = rows.get(key, {}).get(parser)
        if cost is None:
            line += "  %9s %8s" % ("-", "-")
            continue
        base = first.setdefault((key[0], n), cost)
        line += "  %9.1f %8.2f" % (cost, cost / base)
    print(line)
PY
