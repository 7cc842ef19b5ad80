#!/usr/bin/env bash
# dataset_next over a 64 MiB shard (release build), batch 64, L = 512, one
# sequential and one shuffled epoch, against a Python loop that seeks to and
# reads the same windows and turns each into an array('I'). Prints the
# window bytes per second of both and their ratio. Best of RUNS runs each.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
work=$(mktemp -d /tmp/zevo_dataset_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
cat >"$work/bench.zevo" <<'ZV'
path is argv()[0]
for shuffle in [false, true] do
  d is dataset_open(path, {"batch_size": 64, "sequence_length": 512, "shuffle": shuffle, "seed": 1})
  samples is 0
  t0 is clock()
  b is dataset_next(d)
  while b != nil do
    samples is samples + b["batch_size"]
    b is dataset_next(d)
  end
  t1 is clock()
  print(shuffle, " ", samples, " ", (t1 - t0) * 1000)
end
ZV
python3 - "$build/bin/ZevoFinal" "$work" <<'PY'
import os, struct, subprocess, sys, time
from array import array
from math import gcd
engine, work = sys.argv[1:3]
path = os.path.join(work, "shard.bin")
N, V, L = 16 * 1024 * 1024 - 10, 50257, 512
MASK = (1 << 64) - 1

ids = array("I", (i * 7919 % V for i in range(N)))
body = struct.pack("<8sIIQII", b"ZEVODAT1", 1, 32, N, V, 0) + ids.tobytes()
# FNV-1a byte by byte in Python takes minutes over 64 MiB, so the footer
# comes from a small C function loaded with ctypes.
import ctypes
src = os.path.join(work, "fnv.c")
open(src, "w").write("#include <stdint.h>\n#include <stddef.h>\nuint64_t fnv(const unsigned char*p,size_t n){uint64_t h=0xcbf29ce484222325ull;for(size_t i=0;i<n;i++)h=(h^p[i])*0x100000001b3ull;return h;}\n")
subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", os.path.join(work, "fnv.so"), src], check=True)
lib = ctypes.CDLL(os.path.join(work, "fnv.so"))
lib.fnv.restype = ctypes.c_uint64
lib.fnv.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
open(path, "wb").write(body + struct.pack("<Q", lib.fnv(body, len(body))))

def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)

def order(seed, epoch, s):
    g = 0x9E3779B97F4A7C15
    z2 = mix(((seed ^ mix((epoch + g) & MASK)) + g) & MASK)
    h = z2 % s or 1
    while gcd(h, s) != 1:
        h = h + 1 if h + 1 < s else 1
    o = mix(((z2 ^ 0xD1B54A32D192ED03) + g) & MASK) % s
    return [(o + x * h % s) % s for x in range(s)]

S = (N - L - 1) // L + 1
window = 4 * (L + 1)
runs = int(os.environ.get("RUNS", "3"))
best_z = {False: float("inf"), True: float("inf")}
best_p = dict(best_z)
for _ in range(runs):
    out = subprocess.run([engine, os.path.join(work, "bench.zevo"), path], capture_output=True, text=True, check=True).stdout.split("\n")
    for row in filter(None, out):
        shuffle, samples, ms = row.split()
        assert int(samples) == S, row
        best_z[shuffle == "true"] = min(best_z[shuffle == "true"], float(ms))
    for shuffle in (False, True):
        slots = order(1, 0, S) if shuffle else range(S)
        t0 = time.perf_counter()
        with open(path, "rb") as f:
            for s in slots:
                f.seek(32 + 4 * s * L)
                a = array("I")
                a.frombytes(f.read(window))
        best_p[shuffle] = min(best_p[shuffle], (time.perf_counter() - t0) * 1000)
total = S * window / 2**20
print("%-12s %14s %14s %8s" % ("64 MiB shard", "Zevo MiB/s", "Python MiB/s", "ratio"))
for shuffle in (False, True):
    z, p = total / (best_z[shuffle] / 1000), total / (best_p[shuffle] / 1000)
    print("%-12s %14.1f %14.1f %8.2f" % ("shuffled" if shuffle else "sequential", z, p, z / p))
PY
