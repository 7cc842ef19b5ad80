// The CPU matrix product: the literal i-p-j loop, the blocked exact kernel
// the engine uses, and a plain blocked kernel compiled for this CPU with
// fused multiply-add allowed (what the machine can reach when rounding is
// free to change). Then autograd_linear forward, and forward plus backward,
// through the builtins. Rates are counted as 2*M*K*N flops per product.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_values.h"
#include "vm/gc.h"
#include "stdlib/core/registry.h"
#include "stdlib/tensor/tensor_creation.h"
#include "stdlib/tensor/tensor_matmul.h"
#include "vm/objects.h"

namespace {

// The ceiling: register-blocked, contraction allowed, this CPU's instructions.
__attribute__((target("avx2,fma"), optimize("fp-contract=fast"))) void ceiling_kernel(
    const double* a, const double* b, double* out, uint64_t m, uint64_t k, uint64_t n) {
    constexpr uint64_t kBlock = 64;
    for (uint64_t p0 = 0; p0 < k; p0 += kBlock)
        for (uint64_t i = 0; i < m; ++i)
            for (uint64_t p = p0; p < p0 + kBlock && p < k; ++p) {
                const double x = a[i * k + p];
                for (uint64_t j = 0; j < n; ++j) out[i * n + j] += x * b[p * n + j];
            }
}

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
void BM_Ceiling(benchmark::State& s) { run_product(s, ceiling_kernel, 1, s.range(0), s.range(0), s.range(0)); }
BENCHMARK(BM_Literal)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ceiling)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// [32, 128, 64] x [64, 128].
void BM_BatchedLiteral(benchmark::State& s) { run_product(s, literal, 32, 128, 64, 128); }
void BM_BatchedFast(benchmark::State& s) { run_product(s, fast, 32, 128, 64, 128); }
void BM_BatchedCeiling(benchmark::State& s) { run_product(s, ceiling_kernel, 32, 128, 64, 128); }
BENCHMARK(BM_BatchedLiteral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchedFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchedCeiling)->Unit(benchmark::kMillisecond);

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
