#!/usr/bin/env bash
# Saves and loads a 100 MB float32 state as ONNX weights with the release
# build's onnx_bench, then does the same with the onnx library (the same
# Identity-node model made by onnx.helper from numpy arrays, serialised and
# written with an fsync and a rename; onnx.load and numpy_helper.to_array with a
# finiteness check), and prints the throughputs side by side in MB/s.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/tensor_file_bench.sh
tensor_file_bench onnx_bench ZEVO_ONNX_BENCH_FILE BM_OnnxSave BM_OnnxLoad

read -r pysave pyload < <(/usr/bin/python3 - "$file" <<'PY'
import os, sys, time
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper
path = sys.argv[1] + ".py"
state = {"layer%d" % t: np.sin(0.001 * (np.arange(1 << 20) + t)).astype("<f4") for t in range(25)}
total = sum(a.nbytes for a in state.values())
def save():
    names = sorted(state)
    nodes = [helper.make_node("Identity", [n], [n + "__zevo_output"], n + "__zevo_identity") for n in names]
    inits = [numpy_helper.from_array(state[n], n) for n in names]
    outputs = [helper.make_tensor_value_info(n + "__zevo_output", TensorProto.FLOAT, list(state[n].shape)) for n in names]
    model = helper.make_model(helper.make_graph(nodes, "Zevo weights", [], outputs, initializer=inits))
    with open(path + ".tmp", "wb") as f:
        f.write(model.SerializeToString())
        f.flush()
        os.fsync(f.fileno())
    os.replace(path + ".tmp", path)
def load():
    out = {}
    for t in onnx.load(path).graph.initializer:
        a = numpy_helper.to_array(t)
        assert np.isfinite(a).all()
        out[t.name] = a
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

printf '%-36s %10s %10s\n' "100 MB float32, MB/s" "save" "load"
printf '%-36s %10s %10s\n' "autograd_*_onnx_weights" "$save" "$load"
printf '%-36s %10s %10s\n' "onnx library (helper, save, load)" "$pysave" "$pyload"
