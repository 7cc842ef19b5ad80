#!/usr/bin/env bash
# Parses and writes one multi-megabyte JSON file with the engine's reader and
# writer (release build) and with Python's json module, and prints the
# throughputs side by side in MB/s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target json_bench >/dev/null
file=$(mktemp /tmp/zevo_json_bench_XXXXXX)
trap 'rm -f "$file"' EXIT
python3 - "$file" <<'PY'
import json, sys
rows = [{"id": i, "name": "user %d \u00e9\n" % i, "score": i * 0.37, "tags": ["alpha", "beta", "gamma"],
         "active": True, "ratio": 1.5e-7, "none": None} for i in range(40000)]
open(sys.argv[1], "w", encoding="utf-8").write(json.dumps(rows, separators=(",", ":"), ensure_ascii=False))
PY
zevo=$(ZEVO_JSON_BENCH_FILE="$file" "$build"/bin/json_bench --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_Json/ {gsub(/"/,"",$1); printf "%s %.1f\n", $1, $6/1e6}')
python3 - "$file" "$zevo" <<'PY'
import json, sys, time
text = open(sys.argv[1], encoding="utf-8").read()
size = len(text.encode("utf-8"))
def rate(fn, n=10):
    best = float("inf")
    for _ in range(n):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return size / best / 1e6
value = json.loads(text)
py = {"BM_JsonParse": rate(lambda: json.loads(text)),
      "BM_JsonStringify": rate(lambda: json.dumps(value, separators=(",", ":"), ensure_ascii=False))}
zevo = dict((l.split()[0], float(l.split()[1])) for l in sys.argv[2].splitlines() if l.strip())
print("file: %.1f MB" % (size / 1e6))
print("%-18s %12s %12s" % ("", "Zevo MB/s", "Python MB/s"))
for name in ("BM_JsonParse", "BM_JsonStringify"):
    print("%-18s %12.1f %12.1f" % (name[7:].lower(), zevo.get(name, float("nan")), py[name]))
PY
