#!/usr/bin/env bash
# Hashes one 256 MiB file with the engine's file_sha256 (release build) and
# with sha256sum, checks that both print the same digest, and prints the
# throughputs side by side in MB/s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target sha256_bench ZevoFinal >/dev/null
file=$(mktemp /tmp/zevo_sha256_bench_XXXXXX)
script=$(mktemp /tmp/zevo_sha256_bench_XXXXXX.zevo)
trap 'rm -f "$file" "$script"' EXIT
head -c $((256 << 20)) /dev/urandom >"$file"
size=$(stat -c %s "$file")

zevo=$(ZEVO_SHA256_BENCH_FILE="$file" "$build"/bin/sha256_bench --benchmark_filter=BM_FileSha256 \
  --benchmark_repetitions=3 --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_FileSha256_median/ {printf "%.1f", $6/1e6}')

best=""
for _ in 1 2 3; do
  start=$(date +%s%N)
  sum=$(sha256sum "$file" | cut -d' ' -f1)
  end=$(date +%s%N)
  ns=$((end - start))
  if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
done
coreutils=$(awk -v b="$size" -v ns="$best" 'BEGIN {printf "%.1f", b / (ns / 1e9) / 1e6}')

printf 'print(file_sha256("%s"))\n' "$file" >"$script"
ours=$("$build"/bin/ZevoFinal "$script")
if [ "$ours" != "$sum" ]; then
  echo "digest mismatch: file_sha256 $ours, sha256sum $sum" >&2
  exit 1
fi

echo "file: $((size >> 20)) MiB, digest $sum (both agree)"
printf '%-12s %12s\n' "" "MB/s"
printf '%-12s %12s\n' "file_sha256" "$zevo"
printf '%-12s %12s\n' "sha256sum" "$coreutils"
