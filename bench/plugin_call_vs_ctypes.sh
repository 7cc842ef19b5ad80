#!/usr/bin/env bash
# Calls per second of plugin_call on a trivial export, with no arguments and
# with three string arguments (release build), next to Python's ctypes
# calling the same C functions from a loop.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
calls=${CALLS:-2000000}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal plugin_call_noop >/dev/null
lib=$(realpath "$build"/bin/plugin_call_noop.so)
script=$(mktemp /tmp/zevo_plugin_bench_XXXXXX)
trap 'rm -f "$script"' EXIT
cat >"$script" <<ZEVO
h is plugin_load("$lib")
n is $calls
func rate(k) do
  a is "alpha"
  b is "a somewhat longer argument text"
  c is ""
  t0 is clock()
  if k == 0 then
    for i in 1 to n do
      plugin_call(h, "noop")
    end
  else
    for i in 1 to n do
      plugin_call(h, "noop", a, b, c)
    end
  end
  return n / (clock() - t0)
end
best0 is 0
best3 is 0
for r in 1 to 3 do
  best0 is max(best0, rate(0))
  best3 is max(best3, rate(3))
end
print(round(best0), " ", round(best3))
ZEVO
read -r zevo0 zevo3 < <("$build"/bin/ZevoFinal "$script")
/usr/bin/python3 - "$lib" "$calls" "$zevo0" "$zevo3" <<'PY'
import ctypes, sys, time
lib = ctypes.CDLL(sys.argv[1])
n = int(sys.argv[2])
f0 = lib.bench_noop0
f0.restype = ctypes.c_int32
f0.argtypes = []
f3 = lib.bench_noop3
f3.restype = ctypes.c_int32
f3.argtypes = [ctypes.c_char_p] * 3
a, b, c = b"alpha", b"a somewhat longer argument text", b""
def rate(call):
    best = 0.0
    for _ in range(3):
        t0 = time.perf_counter()
        call()
        best = max(best, n / (time.perf_counter() - t0))
    return best
def loop0():
    for _ in range(n):
        f0()
def loop3():
    for _ in range(n):
        f3(a, b, c)
py0, py3 = rate(loop0), rate(loop3)
print("%-22s %14s %14s" % ("calls per second", "Zevo", "Python ctypes"))
print("%-22s %14.0f %14.0f" % ("0 arguments", float(sys.argv[3]), py0))
print("%-22s %14.0f %14.0f" % ("3 string arguments", float(sys.argv[4]), py3))
PY
