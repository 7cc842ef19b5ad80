// Safetensors save and load throughput over a 100 MB float32 state: 25
// tensors of 1 Mi elements. Every element passes the encoder on save and is
// checked once on load, as it is read into its tensor's storage.
// ZEVO_SAFETENSORS_BENCH_FILE names the file (default /tmp).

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

std::string bench_path() { return bench_file_path("ZEVO_SAFETENSORS_BENCH_FILE", "/tmp/zevo_safetensors_bench.safetensors"); }

GCDict* state() { return bench_float32_state(kTensors, kElements); }

void BM_SafetensorsSave(benchmark::State& s) {
    const Value dict = Value::object(state());
    const Value path = Value::string(bench_path());
    const GCNativeRoot path_root(path);  // kept across the loop's collections
    for (auto _ : s) benchmark::DoNotOptimize(call("autograd_save_safetensors", {dict, path}));
    s.SetBytesProcessed(static_cast<int64_t>(kBytes) * s.iterations());
}

void BM_SafetensorsLoad(benchmark::State& s) {
    const Value path = Value::string(bench_path());
    const GCNativeRoot path_root(path);  // kept across the loop's collections
    call("autograd_save_safetensors", {Value::object(state()), path});
    for (auto _ : s) {
        Value d = call("autograd_load_safetensors", {path});
        benchmark::DoNotOptimize(d);
        GC::run_gc(nullptr, nullptr);
    }
    s.SetBytesProcessed(static_cast<int64_t>(kBytes) * s.iterations());
}

}  // namespace

BENCHMARK(BM_SafetensorsSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SafetensorsLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
