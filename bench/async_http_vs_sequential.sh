#!/usr/bin/env bash
# 64 async_http_get tasks with 8 in flight (release build) against 64
# sequential http_get calls, against the test fixture server on 127.0.0.1:
# its immediate /status/200 and its /slow/20, which answers after 20 ms as a
# distant server would. Every request is one curl start either way; the
# tasks overlap them. RUNS batches (default 5) alternate, the best of each
# counts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
script=$(mktemp /tmp/zevo_async_http_bench_XXXXXX.zevo)
trap 'rm -f "$script"' EXIT
cat >"$script" <<'ZV'
url is argv()[0]
mode is argv()[1]
n is 0
t0 is clock()
if mode == "sequential" then
  for i in 1 to 64 do
    n is n + length(http_get(url))
  end
else
  async_configure(8, 64)
  inflight is []
  started is 0
  while started < 8 do
    push(inflight, async_http_get(url))
    started is started + 1
  end
  while length(inflight) > 0 do
    r is async_any(inflight)
    n is n + length(r["output"])
    i is r["index"]
    inflight is concat(slice(inflight, 0, i), slice(inflight, i + 1, length(inflight)))
    if started < 64 then
      push(inflight, async_http_get(url))
      started is started + 1
    end
  end
end
print(n, " ", 64 / (clock() - t0))
ZV
python3 - "$build/bin/ZevoFinal" "$script" tests/support/http_fixture.js <<'PY'
import os, subprocess, sys
engine, script, fixture = sys.argv[1:4]
env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
env["NO_PROXY"] = "127.0.0.1"
server = subprocess.Popen(["node", fixture], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
base = "http://127.0.0.1:%s" % server.stdout.readline().strip()
rows = []
try:
    for path, body in (("/status/200", "status 200"), ("/slow/20", "slow")):
        best = {"sequential": 0.0, "async": 0.0}
        for _ in range(int(os.environ.get("RUNS", "5"))):
            for mode in best:
                out = subprocess.run([engine, script, base + path, mode], capture_output=True, text=True,
                                     check=True, env=env).stdout.split()
                assert out[0] == str(64 * len(body)), out
                best[mode] = max(best[mode], float(out[1]))
        rows.append((path, best["sequential"], best["async"]))
finally:
    server.stdin.close()
    server.wait()
print("%-12s %16s %16s %9s" % ("endpoint", "sequential req/s", "8 in flight req/s", "speed-up"))
for path, seq, par in rows:
    print("%-12s %16.1f %16.1f %8.2fx" % (path, seq, par, par / seq))
PY
