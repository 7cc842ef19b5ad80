// Dense networks: every builtin call reads its model afresh, so these set
// the cost of that read beside the cost of the arithmetic. A batch of 10,000
// rows through a [32, 64, 64, 10] model spreads one read over many samples;
// 1,000 single-row calls on a model of about a million parameters pay the
// read every time. The parse and the bare forward pass are measured alone
// too.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/registry.h"
#include "stdlib/nn/forward_pass.h"
#include "stdlib/nn/mlp_model.h"
#include "vm/objects.h"

namespace {

Value call(const char* name, std::vector<Value> args) {
    return ZevoStd::find_builtin(name)(args.data(), static_cast<int>(args.size()), 1);
}

Value sizes(std::vector<double> s) {
    GCArray* a = GC::allocate<GCArray>();
    for (double d : s) a->elements.push_back(Value::number(d));
    return Value::object(a);
}

Value rows(std::size_t count, std::size_t width) {
    GCArray* all = GC::allocate<GCArray>();
    all->elements.reserve(count);
    for (std::size_t r = 0; r < count; ++r) {
        GCArray* row = GC::allocate<GCArray>();
        row->elements.reserve(width);
        for (std::size_t i = 0; i < width; ++i) row->elements.push_back(Value::number(std::sin(0.1 * (r * width + i))));
        all->elements.push_back(Value::object(row));
    }
    return Value::object(all);
}

// Frees what the timed calls made, keeping the rooted inputs.
void collect(benchmark::State& state) {
    state.PauseTiming();
    GC::run_gc(nullptr, nullptr);
    state.ResumeTiming();
}

void BM_NnForwardBatch(benchmark::State& state) {
    const Value model = call("nn_mlp", {sizes({32, 64, 64, 10})});
    GCNativeRoot model_root(model);
    const Value inputs = rows(10000, 32);
    GCNativeRoot inputs_root(inputs);
    for (auto _ : state) {
        benchmark::DoNotOptimize(call("nn_forward", {model, inputs}));
        collect(state);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}

Value large_model() { return call("nn_mlp", {sizes({1000, 999})}); }  // 999,999 parameters

void BM_NnForwardSingleRowCalls(benchmark::State& state) {
    const Value model = large_model();
    GCNativeRoot model_root(model);
    const Value input = rows(1, 1000).as_array()->elements[0];
    GCNativeRoot input_root(input);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(call("nn_forward", {model, input}));
        collect(state);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}

void BM_NnParseLargeModel(benchmark::State& state) {
    const Value model = large_model();
    GCNativeRoot model_root(model);
    for (auto _ : state) benchmark::DoNotOptimize(ZevoStd::nn_parse_model("nn_forward", model, 1));
}

void BM_NnForwardLargeModelNative(benchmark::State& state) {
    const Value model = large_model();
    GCNativeRoot model_root(model);
    const ZevoStd::NnModel layers = ZevoStd::nn_parse_model("nn_forward", model, 1);
    std::vector<double> x(1000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.1 * i);
    ZevoStd::NnForwardScratch scratch(layers);
    for (auto _ : state) benchmark::DoNotOptimize(scratch.run(layers, x.data()));
}

}  // namespace

BENCHMARK(BM_NnForwardBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NnForwardSingleRowCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NnParseLargeModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NnForwardLargeModelNative)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
