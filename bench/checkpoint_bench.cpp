// Checkpoint save and load throughput over a 256 MB state: 16 float64
// tensors with Adam moments (values and two moments, 24 bytes an element).
// The footer digest passes over every byte, so sha256sum of the same file
// is the floor (bench/checkpoint_vs_sha256sum.sh shows them side by side).
// ZEVO_CHECKPOINT_BENCH_FILE names the file (default /tmp).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/autograd/tensor_creation.h"
#include "tensor_file_bench.h"
#include "vm/objects.h"

namespace {

constexpr uint64_t kTensors = 16;
constexpr uint64_t kElements = (256ull << 20) / 24 / kTensors;

Value call(const char* name, std::vector<Value> args) { return bench_call_builtin(name, std::move(args)); }

std::string bench_path() { return bench_file_path("ZEVO_CHECKPOINT_BENCH_FILE", "/tmp/zevo_checkpoint_bench.ckpt"); }

// The state dictionary, built once and kept rooted.
GCDict* state() {
    static GCDict* dict = [] {
        zevo_keep_freed_heap_memory();  // as the engine's main does
        setenv("ZEVO_TENSOR_MEMORY_LIMIT_MB", "4096", 0);
        GCDict* d = GC::allocate<GCDict>();
        static GCNativeRoot root(d);
        for (uint64_t t = 0; t < kTensors; ++t) {
            std::vector<double> v(kElements);
            for (uint64_t i = 0; i < kElements; ++i) v[i] = std::sin(0.001 * static_cast<double>(i + t));
            Value x = ZevoStd::ag_make_tensor("bench", std::vector<double>(v), {kElements}, true, TensorOp::leaf, {},
                                              1, TensorDType::float64);
            GCTensor* g = x.as_tensor();
            g->adam_m = v;
            for (double& e : v) e = e * e;
            g->adam_v = std::move(v);
            g->adam_step = 10;
            g->beta1_power = std::pow(0.9, 10);
            g->beta2_power = std::pow(0.999, 10);
            d->entries["layer" + std::to_string(t)] = x;
        }
        return d;
    }();
    return dict;
}

void BM_CheckpointSave(benchmark::State& s) {
    const Value dict = Value::object(state());
    const Value path = Value::string(bench_path());
    const GCNativeRoot path_root(path);  // kept across the loop's collections
    double bytes = 0;
    for (auto _ : s) bytes = call("autograd_save_checkpoint", {dict, path}).as_num();
    s.SetBytesProcessed(static_cast<int64_t>(bytes) * s.iterations());
}

void BM_CheckpointLoad(benchmark::State& s) {
    const Value path = Value::string(bench_path());
    const GCNativeRoot path_root(path);  // kept across the loop's collections
    call("autograd_save_checkpoint", {Value::object(state()), path});
    for (auto _ : s) {
        Value d = call("autograd_load_checkpoint", {path});
        benchmark::DoNotOptimize(d);
        GC::run_gc(nullptr, nullptr);
    }
    const double size = 16 + 32 + kTensors * (4 + 7 + 4 + 8 + 8 + 24 + 24.0 * kElements);
    s.SetBytesProcessed(static_cast<int64_t>(size) * s.iterations());
}

}  // namespace

BENCHMARK(BM_CheckpointSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckpointLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
