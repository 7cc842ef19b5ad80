#!/usr/bin/env bash
# Wall time of one gradient all-reduce of T float64 elements across W engine
# processes (release build), on a local-disk folder and on a tmpfs folder.
# All ranks start together; the time shown is that of the rank that took
# least, the one that arrived last and barely waited: its publish plus the
# two read passes over all W files. Beside it, the floor of the same file
# work: writing one rank file and reading all W twice with sha256sum.
set -euo pipefail
cd "$(dirname "$0")/.."
# ZEVO_BENCH_ENGINE names an engine binary to time instead of building one.
engine=${ZEVO_BENCH_ENGINE:-}
if [ -z "$engine" ]; then
  build=${ZEVO_BUILD_DIR:-build/release}
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target ZevoFinal >/dev/null
  engine="$build/bin/ZevoFinal"
fi
sizes=${ZEVO_BENCH_SIZES:-"1000000 10000000"}
disk=${ZEVO_BENCH_DISK:-$(mktemp -d "$PWD/build/zevo_allreduce_XXXXXX")}
shm=${ZEVO_BENCH_TMPFS:-$(mktemp -d /dev/shm/zevo_allreduce_XXXXXX)}
trap 'rm -rf "$disk" "$shm"' EXIT
export ZEVO_TENSOR_MAX_ELEMENTS=100000000 ZEVO_TENSOR_MEMORY_LIMIT_MB=4096

one_run() {  # folder W T -> seconds of the fastest rank
  local folder=$1 w=$2 t=$3 pids=() outs=()
  rm -rf "$folder/rdv"
  for ((r = 0; r < w; r++)); do
    outs+=("$folder/out-$r")
    "$engine" bench/allreduce_rank.zevo "$folder/rdv" "$r" "$w" "$t" >"$folder/out-$r" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  cat "${outs[@]}" | sort -g | head -1
}

floor() {  # folder W T -> seconds for one write and 2*W hashed reads
  local folder=$1 w=$2 t=$3
  local bytes=$((8 * t + 128)) start end
  sync
  start=$(date +%s%N)
  head -c "$bytes" /dev/zero >"$folder/floor-0"
  sync "$folder/floor-0"
  for ((r = 1; r < w; r++)); do cp "$folder/floor-0" "$folder/floor-$r"; done
  end=$(date +%s%N)
  local copy=$(((end - start) / w))
  start=$(date +%s%N)
  for _ in 1 2; do sha256sum "$folder"/floor-* >/dev/null; done
  end=$(date +%s%N)
  rm -f "$folder"/floor-*
  awk -v ns=$((copy + end - start)) 'BEGIN {printf "%.3f", ns / 1e9}'
}

printf '%-8s %3s %10s %14s %12s\n' folder W T all-reduce_s floor_s
for place in disk tmpfs; do
  folder=$disk
  [ "$place" = tmpfs ] && folder=$shm
  for t in $sizes; do
    for w in 2 4; do
      best=""
      for _ in 1 2 3; do
        s=$(one_run "$folder" "$w" "$t")
        if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN {exit !(a < b)}'; then best=$s; fi
      done
      printf '%-8s %3d %10d %14.3f %12s\n' "$place" "$w" "$t" "$best" "$(floor "$folder" "$w" "$t")"
    done
  done
done
