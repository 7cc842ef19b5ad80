#!/usr/bin/env bash
# Time per cmd_run("true") (release build) beside Python's
# subprocess.run("true", shell=True), both starting /bin/sh once per call.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target command_bench >/dev/null
zevo=$("$build"/bin/command_bench --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_CmdRunTrue/ {print $4}')
python3 - "$zevo" <<'PY'
import subprocess, sys, time
n = 2000
best = float("inf")
for _ in range(3):
    t0 = time.perf_counter()
    for _ in range(n):
        subprocess.run("true", shell=True)
    best = min(best, (time.perf_counter() - t0) / n)
zevo = float(sys.argv[1])
py = best * 1e6
print("%-22s %10s %10s %8s" % ("", "Zevo us", "Python us", "ratio"))
print("%-22s %10.1f %10.1f %8.2f" % ("cmd_run(\"true\")", zevo, py, zevo / py))
PY
