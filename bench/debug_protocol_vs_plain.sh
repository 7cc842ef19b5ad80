#!/usr/bin/env bash
# Wall time of a script run under --debug-protocol with nothing to stop at
# (no breakpoint, or one on a line no code is on) beside the plain run of
# the same engine (release build). The programs are loops with and without
# large globals and a closure call per pass: a debugger that built its
# picture of the state before every instruction would grow with the data.
# Both run in alternating rounds and the best round of each counts, so a
# busy machine slows both alike. Target: every ratio at most 1.50. For
# comparison, the last row of each program stops once, at its last line:
# from the start such a run interprets every instruction on the loop that
# watches for lines, and costs more.
set -euo pipefail
cd "$(dirname "$0")/.."
# ENGINE=path measures that engine as it is (another build, to compare).
if [ -n "${ENGINE:-}" ]; then
  engine=$(realpath "$ENGINE")
else
  build=${ZEVO_BUILD_DIR:-build/release}
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target ZevoFinal >/dev/null
  engine=$(realpath "$build/bin/ZevoFinal")
fi
work=$(mktemp -d /tmp/zevo_debug_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT

cat >"$work/loop.zevo" <<'EOF'
total is 0
i is 0
while i < 300000 do
  total is total + i
  i is i + 1
end
print(total)
EOF
# A global array of $1 elements, then a loop of $2 passes.
global_loop() {
  cat <<EOF
data is []
k is 0
while k < $1 do
  data.push(k)
  k is k + 1
end
total is 0
i is 0
while i < $2 do
  total is total + data[i % $1]
  i is i + 1
end
print(total)
EOF
}
global_loop 1000 5000 >"$work/global_1000.zevo"
global_loop 2000 20000 >"$work/global_2000.zevo"
global_loop 2000 300000 >"$work/global_2000_long.zevo"
cat >"$work/closure.zevo" <<'EOF'
func make_counter() do
  count is 0
  return func(by) do
    count is count + by
    return count
  end
end
tick is make_counter()
i is 0
while i < 200000 do
  tick(1)
  i is i + 1
end
print(tick(0))
EOF

# Best of $RUNS rounds (nanoseconds) of the plain and the debugged run.
best_plain=0 best_debug=0
measure() {
  local file=$1 breakpoints=$2
  best_plain=0 best_debug=0
  for _ in $(seq 1 "${RUNS:-5}"); do
    local t0 t1 t2
    t0=$(date +%s%N)
    "$engine" "$file" >/dev/null 2>&1 </dev/null
    t1=$(date +%s%N)
    ZEVO_DEBUG_BREAKPOINTS=$breakpoints "$engine" --debug-protocol "$file" >/dev/null 2>&1 </dev/null
    t2=$(date +%s%N)
    local p=$((t1 - t0)) d=$((t2 - t1))
    if ((best_plain == 0 || p < best_plain)); then best_plain=$p; fi
    if ((best_debug == 0 || d < best_debug)); then best_debug=$d; fi
  done
}
ms() { printf '%d.%03d' $(($1 / 1000000000)) $(($1 / 1000000 % 1000)); }
printf '%-36s %10s %10s %8s\n' "" "plain s" "debug s" "ratio"
for case in loop global_1000 global_2000 global_2000_long closure; do
  last=$(wc -l <"$work/$case.zevo")
  for bp in "" 9999 "$last"; do
    measure "$work/$case.zevo" "$bp"
    label=$case
    if [ "$bp" = 9999 ]; then label="$case (breakpoint $bp)"; fi
    if [ "$bp" = "$last" ]; then label="$case (stops at line $last)"; fi
    printf '%-36s %10s %10s %5d.%02d\n' "$label" "$(ms "$best_plain")" "$(ms "$best_debug")" \
      $((best_debug / best_plain)) $((best_debug * 100 / best_plain % 100))
  done
done
