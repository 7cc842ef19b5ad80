#!/usr/bin/env bash
# Trains one network the same way with nn_train (release build) and with a
# NumPy program written from the same update rules, and prints samples per
# second for both and their ratio. The task: 10 classes, 2,000 samples of 32
# features; the network: [32, 64, 64, 10], relu then softmax, Adam, batches
# of 32, 20 epochs, no shuffling, the other options at nn_train's defaults
# (clip norm 5, an epoch loss over all samples after every epoch). Both start
# from the same weights, read from the model file nn_save writes. NumPy runs
# with single-threaded BLAS and its own choice of kernel. Needs Debian's
# python3-numpy.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
dir=$(mktemp -d /tmp/zevo_nn_bench_XXXXXX)
trap 'rm -rf "$dir"' EXIT

/usr/bin/python3 - "$dir/data.json" <<'PY'
import json, sys
import numpy as np
rng = np.random.RandomState(7)
centers = rng.normal(0, 1, (10, 32))
labels = rng.randint(0, 10, 2000)
inputs = centers[labels] + rng.normal(0, 0.8, (2000, 32))
json.dump({"inputs": inputs.tolist(), "labels": labels.tolist()}, open(sys.argv[1], "w"))
PY

cat > "$dir/train.zevo" <<'ZEVO'
data is file_read_json(argv()[0])
model is nn_mlp([32, 64, 64, 10], {"seed": 3})
nn_save(model, argv()[1])
started is clock()
result is nn_train(model, data["inputs"], data["labels"], {"optimizer": "adam", "batch_size": 32, "epochs": 20, "shuffle": false})
seconds is clock() - started
print(seconds, " ", result["loss"])
ZEVO
read -r zevo_seconds zevo_loss < <("$build/bin/ZevoFinal" "$dir/train.zevo" -- "$dir/data.json" "$dir/model.json")

env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 /usr/bin/python3 - "$dir/data.json" "$dir/model.json" "$zevo_seconds" "$zevo_loss" <<'PY'
import json, sys, time
import numpy as np

data = json.load(open(sys.argv[1]))
model = json.load(open(sys.argv[2]))
x = np.array(data["inputs"], dtype=np.float64)
y = np.eye(10)[np.array(data["labels"])]
w = [np.array(l["weights"], dtype=np.float64) for l in model["layers"]]
b = [np.array(l["bias"], dtype=np.float64) for l in model["layers"]]
lr, beta1, beta2, eps, clip, batch, epochs = 0.01, 0.9, 0.999, 1e-8, 5.0, 32, 20

def forward(inputs):
    acts, pre = [inputs], []
    for l in range(3):
        z = acts[-1] @ w[l].T + b[l]
        pre.append(z)
        if l < 2:
            acts.append(np.maximum(z, 0))
        else:
            e = np.exp(z - z.max(axis=1, keepdims=True))
            acts.append(e / e.sum(axis=1, keepdims=True))
    return acts, pre

def mean_loss():
    a = forward(x)[0][-1]
    return float(np.mean(-(y * np.log(np.clip(a, 1e-12, 1.0))).sum(axis=1)))

mw = [np.zeros_like(v) for v in w]; vw = [np.zeros_like(v) for v in w]
mb = [np.zeros_like(v) for v in b]; vb = [np.zeros_like(v) for v in b]
step = 0
started = time.perf_counter()
for epoch in range(epochs):
    for start in range(0, len(x), batch):
        xb, yb = x[start:start + batch], y[start:start + batch]
        acts, pre = forward(xb)
        delta = acts[-1] - yb
        gw, gb = [None] * 3, [None] * 3
        for l in range(2, -1, -1):
            gw[l] = delta.T @ acts[l] / len(xb)
            gb[l] = delta.sum(axis=0) / len(xb)
            if l:
                delta = (delta @ w[l]) * (pre[l - 1] > 0)
        norm = np.sqrt(sum((g * g).sum() for g in gw + gb))
        if norm > clip:
            gw = [g * (clip / norm) for g in gw]
            gb = [g * (clip / norm) for g in gb]
        step += 1
        bc1, bc2 = 1 - beta1 ** step, 1 - beta2 ** step
        for p, g, m, v in zip(w + b, gw + gb, mw + mb, vw + vb):
            m *= beta1; m += (1 - beta1) * g
            v *= beta2; v += (1 - beta2) * g * g
            p -= lr * (m / bc1) / (np.sqrt(v / bc2) + eps)
    mean_loss()
final = mean_loss()
numpy_seconds = time.perf_counter() - started

samples = len(x) * epochs
zevo_seconds, zevo_loss = float(sys.argv[3]), float(sys.argv[4])
print("%-8s %14s %12s" % ("", "samples/s", "final loss"))
print("%-8s %14.0f %12.6f" % ("nn_train", samples / zevo_seconds, zevo_loss))
print("%-8s %14.0f %12.6f" % ("numpy", samples / numpy_seconds, final))
print("ratio nn_train/numpy: %.2f" % (numpy_seconds / zevo_seconds))
PY
