#!/usr/bin/env bash
# url_encode and query_parse of 1 MiB of text (release build) beside
# Python's urllib.parse.quote(safe="") and parse_qs(keep_blank_values=True).
# Best of RUNS runs each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
script=$(mktemp /tmp/zevo_url_bench_XXXXXX.zevo)
trap 'rm -f "$script"' EXIT
cat >"$script" <<'ZV'
plain is string_repeat("path/to a&b=" + hex_decode("c3a9") + "~x", 74898)
query is string_repeat("key=val%20ue&k2=a+b&", 52429)
t0 is clock()
e is url_encode(plain)
t1 is clock()
q is query_parse(query)
t2 is clock()
print(length(plain), " ", length(e), " ", length(query), " ", length(q["key"]), " ", (t1 - t0) * 1000, " ", (t2 - t1) * 1000)
ZV
python3 - "$build/bin/ZevoFinal" "$script" <<'PY'
import os, subprocess, sys, time
from urllib.parse import quote, parse_qs
engine, script = sys.argv[1:3]
plain = ("path/to a&b=\u00e9~x" * 74898).encode()
query = "key=val%20ue&k2=a+b&" * 52429
runs = int(os.environ.get("RUNS", "5"))
ze = zq = pe = pq = float("inf")
for _ in range(runs):
    out = subprocess.run([engine, script], capture_output=True, text=True, check=True).stdout.split()
    assert int(out[0]) == len(plain) and int(out[2]) == len(query), out
    ze, zq = min(ze, float(out[4])), min(zq, float(out[5]))
    t0 = time.perf_counter(); enc = quote(plain, safe=""); t1 = time.perf_counter()
    parsed = parse_qs(query, keep_blank_values=True); t2 = time.perf_counter()
    assert len(enc) == int(out[1]) and len(parsed["key"]) == int(out[3])
    pe, pq = min(pe, (t1 - t0) * 1000), min(pq, (t2 - t1) * 1000)
print("%-24s %10s %10s %8s" % ("1 MiB", "Zevo ms", "Python ms", "ratio"))
print("%-24s %10.2f %10.2f %8.2f" % ("url_encode / quote", ze, pe, ze / pe))
print("%-24s %10.2f %10.2f %8.2f" % ("query_parse / parse_qs", zq, pq, zq / pq))
PY
