#!/usr/bin/env bash
# Wall time of `zevopkg check` over 500 small sources (release build) beside
# a shell loop that starts the same engine once per file with the same
# options and keeps its output. Both run in alternating rounds and the best
# round of each counts, so a busy machine slows both alike. Target: the
# runner within 1.10x of the loop.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal zevopkg >/dev/null
engine=$(realpath "$build/bin/ZevoFinal")
zevopkg=$(realpath "$build/bin/zevopkg")
work=$(mktemp -d /tmp/zevo_check_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
for i in $(seq -w 1 500); do
  d="$work/pkg/m$((10#$i % 20))"
  mkdir -p "$d"
  printf 'func f%s(a, b) do\n  return a + b\nend\nx is f%s(1, 2)\nprint(x)\n' "$i" "$i" >"$d/s$i.zevo"
done
(cd "$work/pkg" && find . -name '*.zevo' | sort) >"$work/files"
cd "$work/pkg"
best_pkg=0 best_loop=0
for _ in $(seq 1 "${RUNS:-5}"); do
  t0=$(date +%s%N)
  ZEVO_ENGINE="$engine" "$zevopkg" check >/dev/null 2>&1
  t1=$(date +%s%N)
  while read -r f; do
    "$engine" --strict --check "$f" >"$work/out" 2>&1 || true
  done <"$work/files"
  t2=$(date +%s%N)
  p=$((t1 - t0)) l=$((t2 - t1))
  if ((best_pkg == 0 || p < best_pkg)); then best_pkg=$p; fi
  if ((best_loop == 0 || l < best_loop)); then best_loop=$l; fi
done
ms() { printf '%d.%03d' $(($1 / 1000000000)) $(($1 / 1000000 % 1000)); }
printf '%-28s %10s\n' "" "seconds"
printf '%-28s %10s\n' "zevopkg check (500 files)" "$(ms "$best_pkg")"
printf '%-28s %10s\n' "shell loop, same engine" "$(ms "$best_loop")"
printf '%-28s %7d.%02d\n' "ratio" $((best_pkg / best_loop)) $((best_pkg * 100 / best_loop % 100))
