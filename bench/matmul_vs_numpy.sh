#!/usr/bin/env bash
# The CPU matrix product against NumPy on single-threaded OpenBLAS: runs
# bench/matmul_bench (release build), then the same products and a 512x512
# linear forward and forward plus backward in NumPy under /usr/bin/python3,
# and prints GFLOP/s side by side with the ratios Zevo/numpy and
# Zevo/peak (the machine's peak that matmul_bench measures: fused
# multiply-adds on 512-bit vectors in registers). Needs Debian's
# python3-numpy, python3-threadpoolctl and libopenblas0-pthread.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target matmul_bench >/dev/null
dir=$(mktemp -d /tmp/zevo_matmul_bench_XXXXXX)
trap 'rm -rf "$dir"' EXIT

"$build/bin/matmul_bench" --benchmark_format=json --benchmark_out="$dir/zevo.json" \
  --benchmark_out_format=json >/dev/null

env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 /usr/bin/python3 - "$dir/zevo.json" <<'PY'
import json, sys, time
import numpy as np

try:
    from threadpoolctl import threadpool_info
    blas = [f'{i.get("internal_api")} {i.get("version")} ({i.get("num_threads")} thread(s), {i.get("filepath")})'
            for i in threadpool_info() if i.get("user_api") == "blas"]
    print("numpy BLAS:", "; ".join(blas) or "none reported")
except ImportError:
    print("numpy BLAS: threadpoolctl is not installed")

def best(f, flops, repeat=7):
    f()
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return flops / min(times) / 1e9

rng = np.random.RandomState(1)
numpy = {}
for n in (64, 256, 512):
    a, b = rng.uniform(-1, 1, (n, n)), rng.uniform(-1, 1, (n, n))
    numpy[f"{n}^3"] = best(lambda: a @ b, 2.0 * n ** 3)
a, b = rng.uniform(-1, 1, (32, 128, 64)), rng.uniform(-1, 1, (64, 128))
numpy["[32,128,64]x[64,128]"] = best(lambda: a @ b, 2.0 * 32 * 128 * 64 * 128)
x, w, g = (rng.uniform(-1, 1, (512, 512)) for _ in range(3))
numpy["linear 512 forward"] = best(lambda: x @ w, 2.0 * 512 ** 3)
def forward_backward():
    y = x @ w
    return y, g @ w.T, x.T @ g
numpy["linear 512 forward+backward"] = best(forward_backward, 3 * 2.0 * 512 ** 3)

rates = {b["name"]: b["GFLOP/s"] for b in json.load(open(sys.argv[1]))["benchmarks"] if "GFLOP/s" in b}
peak = rates["BM_Peak"]
rows = [
    ("64^3", "BM_Fast/64"),
    ("256^3", "BM_Fast/256"),
    ("512^3", "BM_Fast/512"),
    ("[32,128,64]x[64,128]", "BM_BatchedFast"),
    ("linear 512 forward", "BM_LinearForward"),
    ("linear 512 forward+backward", "BM_LinearForwardBackward"),
]
print(f"machine peak (FMA, 512-bit, registers): {peak:.2f} GFLOP/s")
print(f'{"case":30} {"literal":>8} {"zevo":>8} {"numpy":>8} {"zevo/numpy":>11} {"zevo/peak":>10} {"numpy/peak":>11}  GFLOP/s')
literal = {"64^3": "BM_Literal/64", "256^3": "BM_Literal/256", "512^3": "BM_Literal/512",
           "[32,128,64]x[64,128]": "BM_BatchedLiteral"}
for case, zevo in rows:
    lit = rates.get(literal.get(case, ""), float("nan"))
    z, n = rates[zevo], numpy[case]
    print(f"{case:30} {lit:8.2f} {z:8.2f} {n:8.2f} {z / n:11.2f} {z / peak:10.2f} {n / peak:11.2f}")
PY
