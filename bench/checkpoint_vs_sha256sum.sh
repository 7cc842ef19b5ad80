#!/usr/bin/env bash
# Saves and loads a 256 MB checkpoint (float64 tensors with Adam state) with
# the release build's checkpoint_bench, then measures the floors the same
# way: the same bytes written to a synced file plus hashed by sha256sum for
# the save, hashed by sha256sum for the load; prints MB/s and the ratios.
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

# The floors, best of three each: loading reads and hashes the bytes once
# (sha256sum of the file); saving writes them to a new file, synced as the
# save's temporary is, and hashes them (dd conv=fsync, then sha256sum).
copy="$file.copy"
trap 'rm -f "$file" "$copy"' EXIT
best_hash=""
best_write=""
for _ in 1 2 3; do
  start=$(date +%s%N)
  sha256sum "$file" >/dev/null
  mid=$(date +%s%N)
  dd if="$file" of="$copy" bs=1M conv=fsync status=none
  end=$(date +%s%N)
  rm -f "$copy"
  hash=$((mid - start))
  write=$((end - mid))
  if [ -z "$best_hash" ] || [ "$hash" -lt "$best_hash" ]; then best_hash=$hash; fi
  if [ -z "$best_write" ] || [ "$write" -lt "$best_write" ]; then best_write=$write; fi
done
load_floor=$(awk -v b="$size" -v ns="$best_hash" 'BEGIN {printf "%.1f", b / (ns / 1e9) / 1e6}')
save_floor=$(awk -v b="$size" -v ns="$((best_hash + best_write))" 'BEGIN {printf "%.1f", b / (ns / 1e9) / 1e6}')

echo "file: $((size >> 20)) MiB"
printf '%-26s %10s  %-36s %10s %7s\n' "" "MB/s" "floor" "MB/s" "ratio"
printf '%-26s %10s  %-36s %10s %7s\n' "autograd_save_checkpoint" "$save" "dd conv=fsync + sha256sum" "$save_floor" \
  "$(awk -v a="$save" -v b="$save_floor" 'BEGIN {printf "%.2f", a / b}')"
printf '%-26s %10s  %-36s %10s %7s\n' "autograd_load_checkpoint" "$load" "sha256sum (one read)" "$load_floor" \
  "$(awk -v a="$load" -v b="$load_floor" 'BEGIN {printf "%.2f", a / b}')"
