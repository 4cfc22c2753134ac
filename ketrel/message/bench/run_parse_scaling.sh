#!/usr/bin/env bash
# Runs the parse scaling benchmark and prints one table: for each shape and
# size, the cost per byte of Ketrel and of sofia-sip on the same bytes, and how
# many times each row's cost per byte is that of the shape's 8 KiB row (a
# parser linear in its input stays near 1).
#   ketrel/message/bench/run_parse_scaling.sh [build dir, default build/release] [json out]
set -euo pipefail
build=${1:-build/release}
bench=$build/bin/ketrel_parse_scaling_bench
[ -x "$bench" ] || { echo "no $bench: cmake --build $build --target ketrel_parse_scaling_bench" >&2; exit 1; }
json=${2:-$(mktemp)}
"$bench" --benchmark_min_time=0.3 --benchmark_format=json > "$json"
python3 - "$json" <<'PY'
import json, sys
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    parser, shape, size = b["name"].split("/")
    rows.setdefault((shape, int(size)), {})[parser] = 1e9 / b["bytes_per_second"]
base = {}
print("%-18s %8s %12s %8s %12s %8s" % ("shape", "bytes", "ketrel ns/B", "x 8K", "sofia ns/B", "x 8K"))
for (shape, size), cost in rows.items():
    line = "%-18s %8d" % (shape, size)
    for parser in ("ketrel", "sofia-sip"):
        if parser not in cost:
            line += " %12s %8s" % ("-", "-")
            continue
        first = base.setdefault((shape, parser), cost[parser])
        line += " %12.2f %8.2f" % (cost[parser], cost[parser] / first)
    print(line)
PY
