#pragma once
// The CPU matrix product over doubles. Both kernels compute out[i][j] =
// out[i][j] + a[i][p] * b[p][j] for p = 0 .. K-1 in ascending order, every
// product and sum rounded separately, so they agree bit for bit; the fast
// one blocks and vectorises across j without changing any element's order.

#include <cstdint>

namespace ZevoStd {

// a is [M, K], b is [K, N], out is [M, N], all row-major; out is added to.
void ag_matmul_accumulate_literal(const double* a, const double* b, double* out, uint64_t m, uint64_t k,
                                  uint64_t n) noexcept;
void ag_matmul_accumulate(const double* a, const double* b, double* out, uint64_t m, uint64_t k,
                          uint64_t n) noexcept;

// out = the [cols, rows] transpose of the row-major [rows, cols] source.
void ag_transpose_into(const double* source, double* out, uint64_t rows, uint64_t cols) noexcept;

}  // namespace ZevoStd
