// The CPU matrix product: the literal i-p-j loop and the blocked exact
// kernel the engine uses, beside the machine's measured peak (fused
// multiply-adds in registers). Then autograd_linear forward, and forward
// plus backward, through the builtins. Rates are counted as 2*M*K*N flops
// per product.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_values.h"
#include "platform/allocator_tuning.h"
#include "vm/gc.h"
#include "stdlib/core/registry.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_matmul.h"
#include "vm/objects.h"

namespace {

// The machine's peak: independent fused multiply-adds on 512-bit vectors
// kept in registers, nothing loaded or stored, so nothing but the
// floating-point units bounds it. 2 flops per lane and operation.
using Peak8 = double __attribute__((vector_size(64)));
__attribute__((target("avx512f,fma"), optimize("fp-contract=fast"), noipa)) double peak_kernel(uint64_t steps) {
    constexpr int kChains = 16;  // enough to cover the latency on two units
    Peak8 acc[kChains];
    const Peak8 x = {1.0000001, 1.0000001, 1.0000001, 1.0000001, 1.0000001, 1.0000001, 1.0000001, 1.0000001};
    const Peak8 y = {1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9};
    for (int c = 0; c < kChains; ++c) acc[c] = x * static_cast<double>(c);
    for (uint64_t s = 0; s < steps; ++s)
        for (int c = 0; c < kChains; ++c) acc[c] = acc[c] * x + y;
    double sum = 0;
    for (int c = 0; c < kChains; ++c)
        for (int l = 0; l < 8; ++l) sum += acc[c][l];
    return sum;
}

void BM_Peak(benchmark::State& state) {
    constexpr uint64_t kSteps = 1 << 20;
    for (auto _ : state) {
        uint64_t steps = kSteps;
        benchmark::DoNotOptimize(steps);
        benchmark::DoNotOptimize(peak_kernel(steps));
    }
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * 8 * 16 * kSteps / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Peak)->Unit(benchmark::kMillisecond);

using Kernel = void (*)(const double*, const double*, double*, uint64_t, uint64_t, uint64_t);

void literal(const double* a, const double* b, double* out, uint64_t m, uint64_t k, uint64_t n) {
    ZevoStd::ag_matmul_accumulate_literal(a, b, out, m, k, n);
}
void fast(const double* a, const double* b, double* out, uint64_t m, uint64_t k, uint64_t n) {
    ZevoStd::ag_matmul_accumulate(a, b, out, m, k, n);
}

// batch x [m, k] times one shared [k, n].
void run_product(benchmark::State& state, Kernel kernel, uint64_t batch, uint64_t m, uint64_t k, uint64_t n) {
    const std::vector<double> a = bench_random_values(batch * m * k, 1), b = bench_random_values(k * n, 2);
    std::vector<double> out(batch * m * n);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0);
        for (uint64_t q = 0; q < batch; ++q) kernel(a.data() + q * m * k, b.data(), out.data() + q * m * n, m, k, n);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * batch * m * k * n / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Literal(benchmark::State& s) { run_product(s, literal, 1, s.range(0), s.range(0), s.range(0)); }
void BM_Fast(benchmark::State& s) { run_product(s, fast, 1, s.range(0), s.range(0), s.range(0)); }
BENCHMARK(BM_Literal)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// [32, 128, 64] x [64, 128].
void BM_BatchedLiteral(benchmark::State& s) { run_product(s, literal, 32, 128, 64, 128); }
void BM_BatchedFast(benchmark::State& s) { run_product(s, fast, 32, 128, 64, 128); }
BENCHMARK(BM_BatchedLiteral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchedFast)->Unit(benchmark::kMillisecond);

// The fast kernel must agree with the literal loop bit for bit.
void BM_FastEqualsLiteral(benchmark::State& state) {
    for (uint64_t size : {64, 256, 512}) {
        const std::vector<double> a = bench_random_values(size * size, 3), b = bench_random_values(size * size, 4);
        std::vector<double> x(size * size, 0.0), y(size * size, 0.0);
        literal(a.data(), b.data(), x.data(), size, size, size);
        fast(a.data(), b.data(), y.data(), size, size, size);
        if (std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) != 0) {
            state.SkipWithError("fast kernel differs from the literal loop");
            return;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(0);
}
BENCHMARK(BM_FastEqualsLiteral)->Iterations(1);

Value call(const char* name, std::vector<Value> args) {
    return ZevoStd::find_builtin(name)(args.data(), static_cast<int>(args.size()), 1);
}

// The allocator as the engine's main sets it up: freed blocks stay in the
// heap, so the results of one call reuse the memory of the last.
const bool kEngineAllocator = (zevo_keep_freed_heap_memory(), true);

Value matrix(uint64_t rows, uint64_t cols, bool requires_grad, uint64_t seed) {
    return ZevoStd::ag_make_tensor("bench", bench_random_values(rows * cols, seed), {rows, cols}, requires_grad,
                                   TensorOp::leaf, {}, 1, TensorDType::float64);
}

// Frees what the timed calls made, keeping the rooted inputs.
void collect(benchmark::State& state) {
    state.PauseTiming();
    GC::run_gc(nullptr, nullptr);
    state.ResumeTiming();
}

void BM_LinearForward(benchmark::State& state) {
    const Value x = matrix(512, 512, false, 5), w = matrix(512, 512, true, 6);
    GCNativeRoot xr(x), wr(w);
    for (auto _ : state) {
        benchmark::DoNotOptimize(call("autograd_linear", {x, w}));
        collect(state);
    }
    state.counters["GFLOP/s"] = benchmark::Counter(2.0 * 512 * 512 * 512 / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LinearForward)->Unit(benchmark::kMillisecond);

// Forward, then backward with an explicit output gradient: three products.
void BM_LinearForwardBackward(benchmark::State& state) {
    const Value x = matrix(512, 512, true, 5), w = matrix(512, 512, true, 6), g = matrix(512, 512, false, 7);
    GCNativeRoot xr(x), wr(w), gr(g);
    for (auto _ : state) {
        const Value y = call("autograd_linear", {x, w});
        call("autograd_backward", {y, g});
        collect(state);
    }
    state.counters["GFLOP/s"] = benchmark::Counter(3 * 2.0 * 512 * 512 * 512 / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LinearForwardBackward)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
