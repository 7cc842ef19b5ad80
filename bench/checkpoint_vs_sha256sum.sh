#!/usr/bin/env bash
# Saves and loads a 256 MB checkpoint (float64 tensors with Adam state) with
# the release build's checkpoint_bench, then hashes the same file with
# sha256sum, the floor both passes stand on, and prints the three
# throughputs side by side in MB/s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target checkpoint_bench >/dev/null
file=$(mktemp /tmp/zevo_checkpoint_bench_XXXXXX)
trap 'rm -f "$file"' EXIT

rate() {
  awk -F, -v name="$1" '$1 ~ "\"" name "/real_time_median\"" {printf "%.1f", $6/1e6}'
}
out=$(ZEVO_CHECKPOINT_BENCH_FILE="$file" "$build"/bin/checkpoint_bench --benchmark_repetitions=3 \
  --benchmark_format=csv 2>/dev/null)
save=$(rate BM_CheckpointSave <<<"$out")
load=$(rate BM_CheckpointLoad <<<"$out")
size=$(stat -c %s "$file")

best=""
for _ in 1 2 3; do
  start=$(date +%s%N)
  sha256sum "$file" >/dev/null
  end=$(date +%s%N)
  ns=$((end - start))
  if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
done
floor=$(awk -v b="$size" -v ns="$best" 'BEGIN {printf "%.1f", b / (ns / 1e9) / 1e6}')

echo "file: $((size >> 20)) MiB"
printf '%-28s %10s\n' "" "MB/s"
printf '%-28s %10s\n' "autograd_save_checkpoint" "$save"
printf '%-28s %10s\n' "autograd_load_checkpoint" "$load"
printf '%-28s %10s\n' "sha256sum (one read)" "$floor"
