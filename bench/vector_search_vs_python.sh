#!/usr/bin/env bash
# Top-10 cosine search over 100,000 seeded rows of 384 numbers, timed inside
# each program around the search alone (best of three): the release engine
# running bench/programs/vector_search.zevo, the same search in plain
# Python 3 (lists, no numpy), and bench/vector_search_bench (a plain C++ loop
# over contiguous doubles, the physical limit, and the builtin called in
# process on script arrays). The hits must agree. Targets: the script
# within 3x of the C++ loop and at least 30x faster than Python.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j3 --target ZevoFinal vector_search_bench >/dev/null
dir=$(mktemp -d /tmp/zevo_vector_bench_XXXXXX)
trap 'rm -rf "$dir"' EXIT

"$build/bin/ZevoFinal" bench/programs/vector_search.zevo -- time >"$dir/zevo.txt"
python3 bench/programs/vector_search.py time >"$dir/python.txt"
if ! diff <(grep -v '^seconds' "$dir/zevo.txt") <(grep -v '^seconds' "$dir/python.txt") >/dev/null; then
  echo "vector_search: Zevo and Python hits differ" >&2
  exit 1
fi
"$build/bin/vector_search_bench" --benchmark_format=json --benchmark_out="$dir/cpp.json" \
  --benchmark_out_format=json >/dev/null

python3 - "$dir" <<'PY'
import json, sys
d = sys.argv[1]
def seconds(name):
    for line in open(f"{d}/{name}.txt"):
        if line.startswith("seconds"):
            return float(line.split()[1])
    raise SystemExit(f"{name}: no timing line")
ms = {b["name"]: b["real_time"] / 1000 for b in json.load(open(f"{d}/cpp.json"))["benchmarks"]}
loop, builtin = ms["BM_ContiguousLoop"], ms["BM_VectorSearch"]
zevo, python = seconds("zevo"), seconds("python")
print(f'{"top-10 of 100000 x 384":28} {"seconds":>9} {"/ C++ loop":>11}')
for name, t in (("C++ contiguous loop", loop), ("vector_search in process", builtin),
                ("Zevo script", zevo), ("Python 3", python)):
    print(f"{name:28} {t:9.4f} {t / loop:11.2f}")
print(f"Zevo is {python / zevo:.1f}x faster than Python (target 30x) and {zevo / loop:.2f}x the C++ loop (target 3x)")
PY
