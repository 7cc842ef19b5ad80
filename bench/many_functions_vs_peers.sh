#!/usr/bin/env bash
# Start-up with many functions: a generated script of N functions (each a
# one-line body) that calls one of them, run by the release engine in its
# three routes (interpreter, --jit, --compile then --load) beside Lua 5.4
# and Python 3 where installed. The time should grow with N, not N squared:
# each size is twice the last. Best of RUNS runs (a busy machine slows all
# alike):
#   RUNS=3 SIZES="5000 10000 20000 40000" bench/many_functions_vs_peers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
if [ -z "${ENGINE:-}" ]; then
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target ZevoFinal >/dev/null
fi
engine=${ENGINE:-$build/bin/ZevoFinal}
dir=$(mktemp -d /tmp/zevo_many_functions_XXXXXX)
trap 'rm -rf "$dir"' EXIT
python3 - "$engine" "$dir" "${RUNS:-3}" ${SIZES:-5000 10000 20000 40000} <<'PY'
import os, shutil, subprocess, sys, time
engine, folder, runs, sizes = sys.argv[1], sys.argv[2], int(sys.argv[3]), [int(s) for s in sys.argv[4:]]

def best(cmd):
    t = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
        t = min(t, time.perf_counter() - start)
    return t

lua = shutil.which("lua5.4")
print("%-8s %8s %8s %8s %8s %8s" % ("funcs", "zevo", "jit", "load", "lua", "python"))
for n in sizes:
    base = os.path.join(folder, f"f{n}")
    with open(base + ".zevo", "w") as z, open(base + ".lua", "w") as l, open(base + ".py", "w") as p:
        for i in range(n):
            z.write(f"func f{i}(x) do\n  return x + {i}\nend\n")
            l.write(f"function f{i}(x)\n  return x + {i}\nend\n")
            p.write(f"def f{i}(x):\n    return x + {i}\n")
        z.write("print(f1(2))\n")
        l.write("print(f1(2))\n")
        p.write("print(f1(2))\n")
    subprocess.run([engine, "--compile", base + ".zevo", "-o", base + ".zbc"], stdout=subprocess.DEVNULL, check=True)
    row = [best([engine, base + ".zevo"]), best([engine, "--jit", base + ".zevo"]), best([engine, "--load", base + ".zbc"])]
    row.append(best([lua, base + ".lua"]) if lua else None)
    row.append(best([sys.executable, base + ".py"]))
    print("%-8d " % n + " ".join("%8.3f" % t if t is not None else "%8s" % "-" for t in row))
PY
