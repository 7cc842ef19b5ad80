#!/usr/bin/env bash
# One 128x128 nested-array matrix product: tensor_matmul in the release
# engine (bench/programs/tensor_matmul.zevo) against the same product of
# nested lists in plain Python 3, each timed inside the program around the
# product alone (best of five). The checksums must agree.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j3 --target ZevoFinal >/dev/null
zevo=$("$build/bin/ZevoFinal" bench/programs/tensor_matmul.zevo -- time)
python=$(python3 bench/programs/tensor_matmul.py time)
if [ "$(head -1 <<<"$zevo")" != "$(head -1 <<<"$python")" ]; then
  echo "tensor_matmul: Zevo and Python checksums differ" >&2
  exit 1
fi
tz=$(awk '/^seconds/ {print $2}' <<<"$zevo")
tp=$(awk '/^seconds/ {print $2}' <<<"$python")
python3 -c "
tz, tp = $tz, $tp
print(f'128x128 matmul   zevo {tz * 1000:8.2f} ms   python {tp * 1000:8.2f} ms   python/zevo {tp / tz:6.1f}')"
