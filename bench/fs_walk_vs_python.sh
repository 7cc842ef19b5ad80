#!/usr/bin/env bash
# Walks and globs one generated tree of 50,000 files with the engine (release
# build) and with Python's os.walk and glob.glob(recursive=True), and prints
# the best of RUNS runs (default 5) of each in milliseconds, side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
runs=${RUNS:-5}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
engine=$(pwd)/$build/bin/ZevoFinal
tree=$(mktemp -d /tmp/zevo_fs_bench_XXXXXX)
trap 'rm -rf "$tree"' EXIT
# 50 folders of 10 subfolders of 100 files, half .txt and half .log.
python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
for a in range(50):
    for b in range(10):
        d = os.path.join(root, "d%02d" % a, "s%d" % b)
        os.makedirs(d)
        for f in range(100):
            open(os.path.join(d, "f%03d.%s" % (f, "txt" if f % 2 else "log")), "w").close()
PY
cat > "$tree/bench.zevo" <<'ZEVO'
func best(f) do
  b is 1000000000
  n is 0
  i is 0
  while i < to_int(argv()[0]) do
    t is clock()
    n is length(f())
    d is clock() - t
    if d < b then
      b is d
    end
    i is i + 1
  end
  return to_str(round(b * 1000)) + " ms (" + to_str(n) + " items)"
end
print("glob " + best(func() do return file_glob("**/*.txt") end))
print("walk " + best(func() do return file_walk(".") end))
ZEVO
cd "$tree"
zevo=$("$engine" bench.zevo -- "$runs")
python3 - "$runs" "$zevo" <<'PY'
import glob, os, sys, time
runs = int(sys.argv[1])
def best(fn):
    b, n = float("inf"), 0
    for _ in range(runs):
        t0 = time.perf_counter()
        n = len(fn())
        b = min(b, time.perf_counter() - t0)
    return "%d ms (%d items)" % (round(b * 1000), n)
def walk():
    return [os.path.join(d, f) for d, _, files in os.walk(".") for f in files]
py = {"glob": best(lambda: glob.glob("**/*.txt", recursive=True)), "walk": best(walk)}
zevo = dict(l.split(" ", 1) for l in sys.argv[2].splitlines())
print("%-6s %-24s %-24s" % ("", "Zevo", "Python"))
for k in ("glob", "walk"):
    print("%-6s %-24s %-24s" % (k, zevo[k], py[k]))
PY
