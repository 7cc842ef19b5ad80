#!/usr/bin/env bash
# 200 sequential http_get calls (release build) against the test fixture
# server on 127.0.0.1, beside a Python loop that starts the same curl command
# with subprocess.run. Both pay one curl start per request. They run in
# alternating batches and the best batch of each counts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
script=$(mktemp /tmp/zevo_http_bench_XXXXXX.zevo)
trap 'rm -f "$script"' EXIT
cat >"$script" <<'ZV'
url is argv()[0]
t0 is clock()
n is 0
for i in 1 to 200 do
  n is n + length(http_get(url))
end
print(n, " ", (clock() - t0) / 200 * 1000000)
ZV
python3 - "$build/bin/ZevoFinal" "$script" tests/support/http_fixture.js <<'PY'
import os, shutil, subprocess, sys, time
engine, script, fixture = sys.argv[1:4]
env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
env["NO_PROXY"] = "127.0.0.1"
server = subprocess.Popen(["node", fixture], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
url = "http://127.0.0.1:%s/status/200" % server.stdout.readline().strip()
curl = shutil.which("curl")
cmd = [curl, "-q", "-L", "-s", "--proto", "=http,https", "--proto-redir", "=http,https",
       "--max-time", "15", "--", url]
zevo = py = float("inf")
try:
    for _ in range(int(os.environ.get("RUNS", "5"))):
        out = subprocess.run([engine, script, url], capture_output=True, text=True, check=True, env=env).stdout.split()
        assert out[0] == str(200 * len("status 200")), out
        zevo = min(zevo, float(out[-1]))
        t0 = time.perf_counter()
        for _ in range(200):
            subprocess.run(cmd, capture_output=True, env=env)
        py = min(py, (time.perf_counter() - t0) / 200 * 1e6)
finally:
    server.stdin.close()
    server.wait()
print("%-18s %10s %10s %8s" % ("", "Zevo us", "Python us", "ratio"))
print("%-18s %10.1f %10.1f %8.2f" % ("http_get", zevo, py, zevo / py))
PY
