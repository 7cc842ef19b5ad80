#!/usr/bin/env bash
# Reads 5,000 stored advisories with zevopkg's reader (release build) and
# the same file with `python3 -m json.tool` (and, for reference, json.load
# alone inside Python), and prints the times side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j3 --target pkg_advisories_bench >/dev/null
file=$(mktemp /tmp/zevo_advisories_XXXXXX)
trap 'rm -f "$file"' EXIT
zevo=$(ZEVO_ADVISORY_BENCH_FILE="$file" "$build"/bin/pkg_advisories_bench --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_ParseAdvisories5000/ {print $3}')
python3 - "$file" "$zevo" <<'PY'
import json, subprocess, sys, time
path, zevo = sys.argv[1], float(sys.argv[2])
def best(fn, n=7):
    times = []
    for _ in range(n):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times) * 1e3
tool = best(lambda: subprocess.run(["python3", "-m", "json.tool", path], stdout=subprocess.DEVNULL, check=True))
load = best(lambda: json.load(open(path, encoding="utf-8")))
print("%-34s %10s" % ("5,000 advisories", "ms"))
print("%-34s %10.2f" % ("zevopkg parse_registry_advisories", zevo))
print("%-34s %10.2f" % ("python3 -m json.tool (process)", tool))
print("%-34s %10.2f" % ("python3 json.load (in process)", load))
PY
