// ONNX weight file save and load throughput over a 100 MB float32 state:
// 25 tensors of 1 Mi elements. The save builds the whole model in memory
// and writes it once; the load reads the whole file and copies each
// initializer's raw data straight into its tensor. ZEVO_ONNX_BENCH_FILE
// names the file (default /tmp).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tensor_file_bench.h"

namespace {

constexpr uint64_t kTensors = 25;
constexpr uint64_t kElements = 1ull << 20;
constexpr double kBytes = 4.0 * kTensors * kElements;

Value call(const char* name, std::vector<Value> args) { return bench_call_builtin(name, std::move(args)); }

std::string bench_path() { return bench_file_path("ZEVO_ONNX_BENCH_FILE", "/tmp/zevo_onnx_bench.onnx"); }

GCDict* state() { return bench_float32_state(kTensors, kElements); }

void BM_OnnxSave(benchmark::State& s) {
    const Value dict = Value::object(state());
    const Value path = Value::string(bench_path());
    for (auto _ : s) benchmark::DoNotOptimize(call("autograd_save_onnx_weights", {dict, path}));
    s.SetBytesProcessed(static_cast<int64_t>(kBytes) * s.iterations());
}

void BM_OnnxLoad(benchmark::State& s) {
    const Value path = Value::string(bench_path());
    call("autograd_save_onnx_weights", {Value::object(state()), path});
    for (auto _ : s) {
        Value d = call("autograd_load_onnx_weights", {path});
        benchmark::DoNotOptimize(d);
        GC::run_gc(nullptr, nullptr);
    }
    s.SetBytesProcessed(static_cast<int64_t>(kBytes) * s.iterations());
}

}  // namespace

BENCHMARK(BM_OnnxSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OnnxLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
