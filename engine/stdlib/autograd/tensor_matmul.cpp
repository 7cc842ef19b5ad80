#include "stdlib/autograd/tensor_matmul.h"

#include <memory>
#include <new>

namespace ZevoStd {

namespace {

// Eight doubles (one AVX-512 register, two AVX2 ones); with contraction off
// the compiler keeps every multiply and add separate, as the scalar loop has
// them.
constexpr uint64_t kLane = 8;
typedef double Lane __attribute__((vector_size(kLane * sizeof(double))));

// By reference: a vector passed by value would depend on the target's ABI.
[[gnu::always_inline]] inline void load(Lane& v, const double* p) { __builtin_memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void store(double* p, const Lane& v) { __builtin_memcpy(p, &v, sizeof v); }

constexpr uint64_t kRows = 4;   // rows of out per micro-tile
constexpr uint64_t kCols = 2 * kLane;  // columns of out per micro-tile
constexpr uint64_t kDepth = 256;  // p per pass
constexpr uint64_t kPanel = 128;  // columns per panel

// One element by the scalar rule, p from p0 to p1.
[[gnu::always_inline]] inline void scalar_element(const double* a, const double* b, double* out, uint64_t k, uint64_t n, uint64_t i,
                           uint64_t j, uint64_t p0, uint64_t p1) {
    double s = out[i * n + j];
    for (uint64_t p = p0; p < p1; ++p) s = s + a[i * k + p] * b[p * n + j];
    out[i * n + j] = s;
}

// A kRows x kCols tile of out held in registers for p0 .. p1.
[[gnu::always_inline]] inline void tile(const double* a, const double* b, double* out, uint64_t k, uint64_t n, uint64_t i, uint64_t j,
                 uint64_t p0, uint64_t p1) {
    Lane acc[kRows][2];
    for (uint64_t r = 0; r < kRows; ++r) {
        load(acc[r][0], out + (i + r) * n + j);
        load(acc[r][1], out + (i + r) * n + j + kLane);
    }
    for (uint64_t p = p0; p < p1; ++p) {
        Lane b0, b1;
        load(b0, b + p * n + j);
        load(b1, b + p * n + j + kLane);
        for (uint64_t r = 0; r < kRows; ++r) {
            const double x = a[(i + r) * k + p];
            const Lane xv = {x, x, x, x, x, x, x, x};
            acc[r][0] = acc[r][0] + xv * b0;
            acc[r][1] = acc[r][1] + xv * b1;
        }
    }
    for (uint64_t r = 0; r < kRows; ++r) {
        store(out + (i + r) * n + j, acc[r][0]);
        store(out + (i + r) * n + j + kLane, acc[r][1]);
    }
}

// Columns j0 .. j1 of row i for one depth pass, vectorised across j.
[[gnu::always_inline]] inline void row_strip(const double* a, const double* b, double* out, uint64_t k, uint64_t n,
                                             uint64_t i, uint64_t j0, uint64_t j1, uint64_t p0, uint64_t p1) {
    uint64_t j = j0;
    for (; j + kLane <= j1; j += kLane) {
        Lane acc;
        load(acc, out + i * n + j);
        for (uint64_t p = p0; p < p1; ++p) {
            const double x = a[i * k + p];
            const Lane xv = {x, x, x, x, x, x, x, x};
            Lane bv;
            load(bv, b + p * n + j);
            acc = acc + xv * bv;
        }
        store(out + i * n + j, acc);
    }
    for (; j < j1; ++j) scalar_element(a, b, out, k, n, i, j, p0, p1);
}

// The sums of one depth pass over a packed panel: R rows by kCols columns
// in registers, the panel read in order (kCols doubles a step).
template <uint64_t R>
[[gnu::always_inline]] inline void packed_tile(const double* a, const double* panel, double* out, uint64_t k,
                                               uint64_t n, uint64_t i, uint64_t j, uint64_t p0, uint64_t p1) {
    Lane acc[R][2];
    for (uint64_t r = 0; r < R; ++r) {
        load(acc[r][0], out + (i + r) * n + j);
        load(acc[r][1], out + (i + r) * n + j + kLane);
    }
    const double* row = a + i * k;
    for (uint64_t p = p0; p < p1; ++p, panel += kCols) {
        Lane b0, b1;
        load(b0, panel);
        load(b1, panel + kLane);
        for (uint64_t r = 0; r < R; ++r) {
            const double x = row[r * k + p];
            const Lane xv = {x, x, x, x, x, x, x, x};
            acc[r][0] = acc[r][0] + xv * b0;
            acc[r][1] = acc[r][1] + xv * b1;
        }
    }
    for (uint64_t r = 0; r < R; ++r) {
        store(out + (i + r) * n + j, acc[r][0]);
        store(out + (i + r) * n + j + kLane, acc[r][1]);
    }
}

// Rows below kPackRows leave too little work to pay for packing, and a b
// below kPackElements stays in the first-level cache anyway.
constexpr uint64_t kPackRows = 16;
constexpr uint64_t kPackElements = 16384;

// b's rows p0 .. p1 and the whole kCols-wide column tiles of j0 .. j1, tile
// after tile, each tile's rows in order: the tile kernels then read memory
// in sequence, where b's own rows lie a full row of b apart and keep
// evicting one another from the same cache sets.
[[gnu::always_inline]] inline void pack_panel(const double* b, double* panel, uint64_t n, uint64_t j0,
                                              uint64_t tiles, uint64_t p0, uint64_t p1) {
    for (uint64_t t = 0; t < tiles; ++t) {
        const double* from = b + p0 * n + j0 + t * kCols;
        for (uint64_t p = p0; p < p1; ++p, from += n, panel += kCols) __builtin_memcpy(panel, from, sizeof(double) * kCols);
    }
}

// Depth passes run in ascending order and each continues the sums of the
// previous one, so splitting p (and packing b) keeps every element's order.
template <uint64_t R>
[[gnu::always_inline]] inline void blocked(const double* a, const double* b, double* out, uint64_t m, uint64_t k,
                                           uint64_t n, double* panel) {
    for (uint64_t p0 = 0; p0 < k; p0 += kDepth) {
        const uint64_t p1 = p0 + kDepth < k ? p0 + kDepth : k;
        const uint64_t depth = p1 - p0;
        // Column panels keep the kDepth x kPanel block of b in cache while
        // every row of a passes over it.
        for (uint64_t j0 = 0; j0 < n; j0 += kPanel) {
            const uint64_t j1 = j0 + kPanel < n ? j0 + kPanel : n;
            const uint64_t tiles = panel ? (j1 - j0) / kCols : 0;
            const uint64_t jp = j0 + tiles * kCols;  // first column not packed
            if (tiles != 0) pack_panel(b, panel, n, j0, tiles, p0, p1);
            uint64_t i = 0;
            if (tiles != 0) {
                for (; i + R <= m; i += R)
                    for (uint64_t t = 0; t < tiles; ++t)
                        packed_tile<R>(a, panel + t * depth * kCols, out, k, n, i, j0 + t * kCols, p0, p1);
                for (; i + kRows <= m; i += kRows)
                    for (uint64_t t = 0; t < tiles; ++t)
                        packed_tile<kRows>(a, panel + t * depth * kCols, out, k, n, i, j0 + t * kCols, p0, p1);
                for (uint64_t r = 0; r < i; ++r) row_strip(a, b, out, k, n, r, jp, j1, p0, p1);
            }
            for (; i + kRows <= m; i += kRows) {
                uint64_t j = jp;
                for (; j + kCols <= j1; j += kCols) tile(a, b, out, k, n, i, j, p0, p1);
                for (; j < j1; ++j)
                    for (uint64_t r = 0; r < kRows; ++r) scalar_element(a, b, out, k, n, i + r, j, p0, p1);
            }
            for (; i < m; ++i) row_strip(a, b, out, k, n, i, j0, j1, p0, p1);
        }
    }
}

// AVX-512 has 32 vector registers: 8 rows of two (16 accumulators) fit.
__attribute__((target("avx512f"))) void accumulate_avx512(const double* a, const double* b, double* out,
                                                          uint64_t m, uint64_t k, uint64_t n, double* panel) {
    blocked<8>(a, b, out, m, k, n, panel);
}
__attribute__((target("avx2"))) void accumulate_avx2(const double* a, const double* b, double* out, uint64_t m,
                                                     uint64_t k, uint64_t n, double* panel) {
    blocked<kRows>(a, b, out, m, k, n, panel);
}
void accumulate_default(const double* a, const double* b, double* out, uint64_t m, uint64_t k, uint64_t n,
                        double* panel) {
    blocked<kRows>(a, b, out, m, k, n, panel);
}

using Accumulate = void (*)(const double*, const double*, double*, uint64_t, uint64_t, uint64_t, double*);

Accumulate pick_accumulate() noexcept {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return accumulate_avx512;
    if (__builtin_cpu_supports("avx2")) return accumulate_avx2;
    return accumulate_default;
}

}  // namespace

void ag_matmul_accumulate(const double* a, const double* b, double* out, uint64_t m, uint64_t k,
                          uint64_t n) noexcept {
    static const Accumulate accumulate = pick_accumulate();
    // One panel buffer per thread, made on first use; without it (no
    // memory) the product runs unpacked, with the same results.
    thread_local std::unique_ptr<double[]> panel;
    const bool pack = m >= kPackRows && n >= kCols && k * n >= kPackElements;
    if (pack && !panel) panel.reset(new (std::nothrow) double[kDepth * kPanel]);
    accumulate(a, b, out, m, k, n, pack ? panel.get() : nullptr);
}

void ag_matmul_accumulate_literal(const double* a, const double* b, double* out, uint64_t m, uint64_t k,
                                  uint64_t n) noexcept {
    for (uint64_t i = 0; i < m; ++i) {
        for (uint64_t p = 0; p < k; ++p) {
            const double x = a[i * k + p];
            for (uint64_t j = 0; j < n; ++j) out[i * n + j] = out[i * n + j] + x * b[p * n + j];
        }
    }
}

void ag_transpose_into(const double* source, double* out, uint64_t rows, uint64_t cols) noexcept {
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < cols; ++c) out[c * rows + r] = source[r * cols + c];
}

}  // namespace ZevoStd
