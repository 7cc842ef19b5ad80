#!/usr/bin/env bash
# Saves and loads a 100 MB float32 safetensors state with the release
# build's safetensors_bench, then writes and reads the same file with NumPy
# (json header, tobytes, frombuffer and a finiteness check, the least a
# careful reader does), and prints the throughputs side by side in MB/s.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/tensor_file_bench.sh
tensor_file_bench safetensors_bench ZEVO_SAFETENSORS_BENCH_FILE BM_SafetensorsSave BM_SafetensorsLoad

read -r npsave npload < <(/usr/bin/python3 - "$file" <<'PY'
import json, os, struct, sys, time
import numpy as np
path = sys.argv[1] + ".np"
state = {"layer%d" % t: np.sin(0.001 * (np.arange(1 << 20) + t)).astype("<f4") for t in range(25)}
total = sum(a.nbytes for a in state.values())
def save():
    header, off = {}, 0
    for name in sorted(state):
        header[name] = {"dtype": "F32", "shape": [len(state[name])], "data_offsets": [off, off + state[name].nbytes]}
        off += state[name].nbytes
    text = json.dumps(header, separators=(",", ":")).encode()
    text += b" " * ((8 - len(text) % 8) % 8)
    with open(path + ".tmp", "wb") as f:
        f.write(struct.pack("<Q", len(text)) + text)
        for name in sorted(state):
            f.write(state[name].tobytes())
        f.flush()
        os.fsync(f.fileno())
    os.replace(path + ".tmp", path)
def load():
    data = open(path, "rb").read()
    (n,) = struct.unpack_from("<Q", data)
    out = {}
    for name, e in json.loads(data[8:8 + n]).items():
        b, end = e["data_offsets"]
        a = np.frombuffer(data, "<f4", (end - b) // 4, 8 + n + b).copy()
        assert np.isfinite(a).all()
        out[name] = a
    return out
def best(f):
    times = []
    for _ in range(3):
        t = time.perf_counter(); f(); times.append(time.perf_counter() - t)
    return total / min(times) / 1e6
print("%.1f %.1f" % (best(save), best(load)))
os.remove(path)
PY
)

printf '%-32s %10s %10s\n' "100 MB float32, MB/s" "save" "load"
printf '%-32s %10s %10s\n' "autograd_*_safetensors" "$save" "$load"
printf '%-32s %10s %10s\n' "NumPy (json, tobytes/frombuffer)" "$npsave" "$npload"
