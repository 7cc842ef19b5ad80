#!/usr/bin/env bash
# Calls per second of ffi_call("libm.so.6", "cos", x) (release build) beside
# Python's ctypes doing the same work per call: load the library, look up
# cos, set its types and call it. Neither keeps the library between calls.
# The two run in alternating rounds and the best round of each counts, so a
# busy machine slows both alike.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
calls=${CALLS:-200000}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
script=$(mktemp /tmp/zevo_ffi_bench_XXXXXX.zevo)
trap 'rm -f "$script"' EXIT
cat >"$script" <<ZV
n is $calls
s is 0
t0 is clock()
for i in 1 to n do
  s is s + ffi_call("libm.so.6", "cos", i)
end
print(n / (clock() - t0), " ", s)
ZV
/usr/bin/python3 - "$build/bin/ZevoFinal" "$script" "$calls" <<'PY'
import ctypes, os, subprocess, sys, time
engine, script, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
def ctypes_round():
    s = 0.0
    t0 = time.perf_counter()
    for i in range(1, n + 1):
        cos = ctypes.CDLL("libm.so.6").cos
        cos.restype = ctypes.c_double
        cos.argtypes = [ctypes.c_double]
        s += cos(i)
    return n / (time.perf_counter() - t0), s
zevo = py = 0.0
for _ in range(int(os.environ.get("RUNS", "3"))):
    out = subprocess.run([engine, script], capture_output=True, text=True, check=True).stdout.split()
    zevo = max(zevo, float(out[0]))
    rate, s = ctypes_round()
    py = max(py, rate)
    if abs(float(out[1]) - s) > 1e-6 * max(1.0, abs(s)):
        sys.exit("checksums differ: %s vs %r" % (out[1], s))
print("%-34s %14s %14s" % ("calls per second", "Zevo", "Python ctypes"))
print("%-34s %14.0f %14.0f" % ('load + cos(x) + release, per call', zevo, py))
PY
