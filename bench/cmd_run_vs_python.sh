#!/usr/bin/env bash
# Time per cmd_run("true") (release build) beside Python's
# subprocess.run("true", shell=True), both starting /bin/sh once per call.
# The two run in alternating batches and the best batch of each counts, so a
# busy machine slows both alike.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
script=$(mktemp /tmp/zevo_cmd_bench_XXXXXX.zevo)
trap 'rm -f "$script"' EXIT
cat >"$script" <<'ZV'
t0 is clock()
for i in 1 to 200 do
  cmd_run("true")
end
print((clock() - t0) / 200 * 1000000)
ZV
python3 - "$build/bin/ZevoFinal" "$script" <<'PY'
import subprocess, sys, time
engine, script = sys.argv[1], sys.argv[2]
zevo = py = float("inf")
for _ in range(int(__import__("os").environ.get("RUNS", "7"))):
    out = subprocess.run([engine, script], capture_output=True, text=True, check=True).stdout
    zevo = min(zevo, float(out.split()[-1]))
    t0 = time.perf_counter()
    for _ in range(200):
        subprocess.run("true", shell=True)
    py = min(py, (time.perf_counter() - t0) / 200 * 1e6)
print("%-18s %10s %10s %8s" % ("", "Zevo us", "Python us", "ratio"))
print("%-18s %10.1f %10.1f %8.2f" % ('cmd_run("true")', zevo, py, zevo / py))
PY
