// CPU causal attention and layer normalisation.
//
// Attention: the engine's streaming softmax (one accumulator row beside the
// result) against a naive softmax(QK^T)V that builds each batch's T x T score
// matrix with the blocked product, at 8x256x64 and 1x2048x64; then the
// backward pass against the forward. "work_bytes" is the memory each version
// needs beyond its inputs and its result.
//
// Layer norm at 4096x768: the engine's extended-precision rows (scaled,
// centred, compensated, hypot-accumulated) against a plain double two-pass
// mean and variance, forward and backward, to show what the accuracy costs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_values.h"
#include "stdlib/autograd/attention.h"
#include "stdlib/autograd/layer_norm.h"
#include "stdlib/autograd/tensor_matmul.h"

namespace {

// Random q, k, v and output gradient g of b * t * d doubles each. The fixed seeds 1 to 4 give
// every attention benchmark the same numbers, so their times compare. The shape repeats d, so the
// value width dv equals the query and key width, and out has the size of one full result.
struct AttentionInputs {
    ZevoStd::AgAttentionShape shape;
    std::vector<double> q, k, v, g, out;
    explicit AttentionInputs(uint64_t b, uint64_t t, uint64_t d)
        : shape{b, t, d, d},
          q(bench_random_values(b * t * d, 1)),
          k(bench_random_values(b * t * d, 2)),
          v(bench_random_values(b * t * d, 3)),
          g(bench_random_values(b * t * d, 4)),
          out(b * t * d) {}
    // Dot products of d terms grow in spread with sqrt(d); dividing by it keeps the softmax from
    // saturating. For d = 64 the factor is 1/8.
    double scale() const { return 1 / std::sqrt(static_cast<double>(shape.d)); }
};

// softmax(scale * Q K^T) V per batch with the whole masked score matrix.
void naive_attention(const AttentionInputs& in, std::vector<double>& scores, std::vector<double>& kt,
                     std::vector<double>& out) {
    const uint64_t t = in.shape.t, d = in.shape.d, dv = in.shape.dv;
    // The products below are summed into their destination, so out is cleared once for the whole
    // call, and scores again for every batch because its matrix is reused.
    std::fill(out.begin(), out.end(), 0.0);
    for (uint64_t b = 0; b < in.shape.batches; ++b) {
        const double* q = in.q.data() + b * t * d;
        // The score product takes K^T as an ordinary d x t matrix, so each batch's keys are
        // transposed into kt first.
        ZevoStd::ag_transpose_into(in.k.data() + b * t * d, kt.data(), t, d);
        std::fill(scores.begin(), scores.end(), 0.0);
        ZevoStd::ag_matmul_accumulate(q, kt.data(), scores.data(), t, d, t);
        for (uint64_t i = 0; i < t; ++i) {
            double* row = scores.data() + i * t;
            double mx = -INFINITY;
            // Causal mask: position i sees only positions 0 to i. Each score is scaled in place by
            // the same expression that feeds the maximum, so the next loop reads scaled values.
            for (uint64_t j = 0; j <= i; ++j) mx = std::max(mx, row[j] *= in.scale());
            double z = 0;
            // Subtracting the row maximum makes the largest exponent 0, so exp cannot overflow and
            // z is at least 1. Scores 1000 and 999 become 1 and 0.368, z is 1.368, and the weights
            // are 0.731 and 0.269.
            for (uint64_t j = 0; j <= i; ++j) z += row[j] = std::exp(row[j] - mx);
            for (uint64_t j = 0; j <= i; ++j) row[j] /= z;
            // The product below reads whole rows, so the later positions need weight zero; without
            // this their raw scores would mix future values into row i.
            for (uint64_t j = i + 1; j < t; ++j) row[j] = 0;
        }
        ZevoStd::ag_matmul_accumulate(scores.data(), in.v.data() + b * t * dv, out.data() + b * t * dv, t, t, dv);
    }
}

void BM_AttentionStreaming(benchmark::State& state) {
    AttentionInputs in(state.range(0), state.range(1), state.range(2));
    for (auto _ : state) {
        ZevoStd::ag_causal_attention_forward(in.q.data(), in.k.data(), in.v.data(), in.shape, in.scale(),
                                             in.out.data());
        benchmark::DoNotOptimize(in.out.data());
    }
    // One row of dv doubles: 512 bytes at dv = 64, whatever the sequence length.
    state.counters["work_bytes"] = static_cast<double>(8 * in.shape.dv);
}

void BM_AttentionNaive(benchmark::State& state) {
    AttentionInputs in(state.range(0), state.range(1), state.range(2));
    // Allocated before the loop, so the timing leaves allocation out. One batch's matrices are
    // enough, since the batches run one after another.
    std::vector<double> scores(in.shape.t * in.shape.t), kt(in.shape.t * in.shape.d);
    for (auto _ : state) {
        naive_attention(in, scores, kt, in.out);
        benchmark::DoNotOptimize(in.out.data());
    }
    // At 8x256x64 this is 8 * (65536 + 16384) = 655360 bytes; at 1x2048x64 the T x T part
    // dominates and it reaches 34603008.
    state.counters["work_bytes"] = static_cast<double>(8 * (scores.size() + kt.size()));
}

void BM_AttentionBackward(benchmark::State& state) {
    AttentionInputs in(state.range(0), state.range(1), state.range(2));
    std::vector<double> gq(in.q.size()), gk(in.k.size()), gv(in.v.size());
    for (auto _ : state) {
        // Every iteration starts from zero gradients. The clearing is inside the timed loop, so it
        // counts towards the backward time.
        std::fill(gq.begin(), gq.end(), 0.0);
        std::fill(gk.begin(), gk.end(), 0.0);
        std::fill(gv.begin(), gv.end(), 0.0);
        ZevoStd::ag_causal_attention_backward(in.q.data(), in.k.data(), in.v.data(), in.g.data(), in.shape, in.scale(),
                                              gq.data(), gk.data(), gv.data());
        benchmark::DoNotOptimize(gq.data());
    }
    // Two doubles per position: 4096 bytes at T = 256 and 32768 at T = 2048.
    state.counters["work_bytes"] = static_cast<double>(16 * in.shape.t);
}

// Both shapes hold 2048 positions in total, but the single long sequence has 8 times the score
// entries: 4194304 against 8 * 65536 = 524288. All three benchmarks take the same shapes so their
// rows can be compared.
BENCHMARK(BM_AttentionStreaming)->Args({8, 256, 64})->Args({1, 2048, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttentionNaive)->Args({8, 256, 64})->Args({1, 2048, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttentionBackward)->Args({8, 256, 64})->Args({1, 2048, 64})->Unit(benchmark::kMillisecond);

constexpr uint64_t kRows = 4096, kWidth = 768;

// x and g hold one value per element (24 MiB each), while w and b hold one per column and are
// shared by all rows.
struct LayerNormInputs {
    std::vector<double> x = bench_random_values(kRows * kWidth, 5), w = bench_random_values(kWidth, 6),
                        b = bench_random_values(kWidth, 7), g = bench_random_values(kRows * kWidth, 8),
                        out = std::vector<double>(kRows * kWidth);
};

// The row's mean, then the mean squared deviation: plain double sums.
void plain_row_stats(const double* x, double& mean, double& inv) {
    mean = 0;
    for (uint64_t j = 0; j < kWidth; ++j) mean += x[j];
    mean /= kWidth;
    double var = 0;
    // Needs the finished mean, hence the second pass over the row.
    for (uint64_t j = 0; j < kWidth; ++j) var += (x[j] - mean) * (x[j] - mean);
    // The 1e-5 sits inside the root, so a constant row with variance 0 gives about 316 instead of
    // a division by zero. The engine calls below are passed the same value.
    inv = 1 / std::sqrt(var / kWidth + 1e-5);
}

void plain_forward(const LayerNormInputs& in, std::vector<double>& out) {
    for (uint64_t r = 0; r < kRows; ++r) {
        const double* x = in.x.data() + r * kWidth;
        double mean, inv;
        plain_row_stats(x, mean, inv);
        for (uint64_t j = 0; j < kWidth; ++j) out[r * kWidth + j] = (x[j] - mean) * inv * in.w[j] + in.b[j];
    }
}

// Adds to gx, gw and gb rather than overwriting them, so the caller decides when they start from
// zero. xhat is scratch for one row and must hold kWidth values.
void plain_backward(const LayerNormInputs& in, std::vector<double>& gx, std::vector<double>& gw,
                    std::vector<double>& gb, std::vector<double>& xhat) {
    for (uint64_t r = 0; r < kRows; ++r) {
        const double* x = in.x.data() + r * kWidth;
        const double* g = in.g.data() + r * kWidth;
        double mean, inv;
        plain_row_stats(x, mean, inv);
        // a becomes the row mean of w * g and c the row mean of w * g * xhat; both must be
        // complete before any element of gx can be written.
        double a = 0, c = 0;
        for (uint64_t j = 0; j < kWidth; ++j) {
            xhat[j] = (x[j] - mean) * inv;
            gw[j] += xhat[j] * g[j];
            gb[j] += g[j];
            a += in.w[j] * g[j];
            c += in.w[j] * g[j] * xhat[j];
        }
        a /= kWidth;
        c /= kWidth;
        // Each x[j] also moves the row's mean and variance: a takes out the share through the
        // mean, xhat[j] * c the share through the variance. If w * g is the same k across a row, a
        // is k and c is 0 up to rounding, so gx gains nothing, as shifting a whole row leaves its
        // normalised values unchanged.
        for (uint64_t j = 0; j < kWidth; ++j) gx[r * kWidth + j] += inv * (in.w[j] * g[j] - a - xhat[j] * c);
    }
}

void BM_LayerNormForward(benchmark::State& state) {
    LayerNormInputs in;
    for (auto _ : state) {
        ZevoStd::ag_layer_norm_forward(in.x.data(), kRows, kWidth, in.w.data(), in.b.data(), 1e-5, in.out.data());
        benchmark::DoNotOptimize(in.out.data());
    }
}

void BM_LayerNormPlainForward(benchmark::State& state) {
    LayerNormInputs in;
    for (auto _ : state) {
        plain_forward(in, in.out);
        benchmark::DoNotOptimize(in.out.data());
    }
}

void BM_LayerNormBackward(benchmark::State& state) {
    LayerNormInputs in;
    std::vector<double> gx(kRows * kWidth), gw(kWidth), gb(kWidth);
    for (auto _ : state) {
        ZevoStd::ag_layer_norm_backward(in.x.data(), kRows, kWidth, in.w.data(), in.g.data(), 1e-5, gx.data(),
                                        gw.data(), gb.data());
        benchmark::DoNotOptimize(gx.data());
    }
}

void BM_LayerNormPlainBackward(benchmark::State& state) {
    LayerNormInputs in;
    // Zeroed once, not per iteration, so the sums keep growing over the run; only the time is
    // reported.
    std::vector<double> gx(kRows * kWidth), gw(kWidth), gb(kWidth), xhat(kWidth);
    for (auto _ : state) {
        plain_backward(in, gx, gw, gb, xhat);
        benchmark::DoNotOptimize(gx.data());
    }
}

BENCHMARK(BM_LayerNormForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerNormPlainForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerNormBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerNormPlainBackward)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
