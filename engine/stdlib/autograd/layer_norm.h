#pragma once
// Layer normalisation on the CPU. Row statistics are taken in the 80-bit
// extended format (long double on x86-64): the row is divided by its largest
// magnitude, centred on its first element, summed with compensation and its
// deviation norm accumulated with hypot, so rows with a large common offset
// or huge magnitudes neither cancel nor overflow.
//
// The math is written once over element readers (tensor_host_reader.h) and
// gradient sinks, so the builtin, the gradient rule and callers holding
// plain double arrays (the device kernels' references) run the very same
// operations in the same order.

#include <cmath>
#include <cstdint>

#include "stdlib/autograd/tensor_host_reader.h"

class GCTensor;

namespace ZevoStd {

struct LayerNormStats {
    long double shift = 0;        // the row's first element
    long double mean = 0;         // of the shifted (and scaled) values
    long double denominator = 1;  // sqrt(variance + epsilon) in the units of mean
    long double inverse_std = 1;  // 1 / sqrt(variance + epsilon) of the raw values
    long double scale = 1;        // divisor of the shifted values
    bool scaled = false;          // scale is the row's largest magnitude
};

// One element of the row in the units of the statistics.
inline long double ag_layer_norm_centred(const LayerNormStats& s, double x) noexcept {
    const long double z = static_cast<long double>(x) - s.shift;
    return s.scaled ? z / s.scale : z;
}

// Statistics of the n >= 1 elements x(start) .. x(start + n - 1); epsilon > 0.
template <class Read>
LayerNormStats ag_layer_norm_row_stats(const Read& x, uint64_t start, uint64_t n, double epsilon) {
    const long double e = epsilon;
    const long double root = sqrtl(e);
    double amax = std::fabs(x(start));
    for (uint64_t i = 1; i < n; ++i) {
        const double a = std::fabs(x(start + i));
        if (a > amax) amax = a;
    }
    LayerNormStats s;
    if (static_cast<long double>(amax) >= root && amax > 0) {
        s.scaled = true;
        s.scale = amax;
    }
    s.shift = x(start);
    long double sum = 0, comp = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const long double y = ag_layer_norm_centred(s, x(start + i)) - comp;
        const long double t = sum + y;
        comp = (t - sum) - y;
        sum = t;
    }
    const long double count = static_cast<long double>(n);
    s.mean = sum / count;
    long double r = 0;
    for (uint64_t i = 0; i < n; ++i) r = hypotl(r, ag_layer_norm_centred(s, x(start + i)) - s.mean);
    const long double sd = r / sqrtl(count);
    s.denominator = s.scaled ? hypotl(sd, root / s.scale) : hypotl(sd, root);
    s.inverse_std = s.scaled ? (1.0L / s.scale) / s.denominator : 1.0L / s.denominator;
    return s;
}

// Normalises one row into out[0 .. n-1], then scales by weight and shifts by
// bias (each null when absent). False as soon as a value is not finite.
template <class Read>
bool ag_layer_norm_forward_row(const Read& x, uint64_t start, uint64_t n, double epsilon, const double* weight,
                               const double* bias, double* out) {
    const LayerNormStats s = ag_layer_norm_row_stats(x, start, n, epsilon);
    for (uint64_t i = 0; i < n; ++i) {
        double y = static_cast<double>((ag_layer_norm_centred(s, x(start + i)) - s.mean) / s.denominator);
        if (weight) y = y * weight[i];
        const double value = bias ? bias[i] + y : 0.0 + y;
        if (!(std::fabs(value) <= 1.7976931348623157e308)) return false;
        out[i] = value;
    }
    return true;
}

// Every row of a row-major [rows, d] input, in order.
template <class Read>
bool ag_layer_norm_forward_rows(const Read& x, uint64_t rows, uint64_t d, double epsilon, const double* weight,
                                const double* bias, double* out) {
    for (uint64_t r = 0; r < rows; ++r)
        if (!ag_layer_norm_forward_row(x, r * d, d, epsilon, weight, bias, out + r * d)) return false;
    return true;
}

// Working rows of the backward pass, n entries each.
struct LayerNormScratch {
    double* normalised;
    long double* weighted;
};

// The gradient of one row: g points at the row's output gradient, weight is
// null without one. Contributions go, in this order, to the weight and bias
// sinks element by element (add_weight(j, v), add_bias(j, v)), then to the
// input sink (add_input(j, v)); j counts from the row's start. A sink for an
// absent operand is never called.
template <class Read, class AddInput, class AddWeight, class AddBias>
void ag_layer_norm_backward_row(const Read& x, uint64_t start, uint64_t n, double epsilon, const double* weight,
                                bool has_bias, const double* g, LayerNormScratch scratch, AddInput&& add_input,
                                AddWeight&& add_weight, AddBias&& add_bias) {
    const LayerNormStats s = ag_layer_norm_row_stats(x, start, n, epsilon);
    double* xhat = scratch.normalised;
    long double* gw = scratch.weighted;
    for (uint64_t j = 0; j < n; ++j) {
        xhat[j] = static_cast<double>((ag_layer_norm_centred(s, x(start + j)) - s.mean) / s.denominator);
        gw[j] = weight ? static_cast<long double>(weight[j]) * g[j] : static_cast<long double>(g[j]);
    }
    // Shifting by the first product keeps large, nearly equal products from
    // cancelling in the two means.
    const long double c = gw[0];
    const long double count = static_cast<long double>(n);
    long double sum = 0, comp = 0;
    for (uint64_t j = 0; j < n; ++j) {
        if (weight) add_weight(j, xhat[j] * g[j]);
        if (has_bias) add_bias(j, g[j]);
        const long double y = (gw[j] - c) - comp;
        const long double t = sum + y;
        comp = (t - sum) - y;
        sum = t;
    }
    const long double a = sum / count;
    sum = 0;
    comp = 0;
    for (uint64_t j = 0; j < n; ++j) {
        const long double y = ((gw[j] - c) - a) * xhat[j] - comp;
        const long double t = sum + y;
        comp = (t - sum) - y;
        sum = t;
    }
    const long double b = sum / count;
    for (uint64_t j = 0; j < n; ++j) {
        const long double q = (gw[j] - c) - a;
        add_input(j, static_cast<double>((q - xhat[j] * b) * s.inverse_std));
    }
}

// The row statistics of a tensor's host elements start .. start + count - 1
// (count >= 1, epsilon > 0), read from the packed buffer. A stale host copy
// throws the stale-host logic error.
LayerNormStats ag_layer_norm_stats(const GCTensor* x, uint64_t start, uint64_t count, double epsilon);

// The same math on plain row-major [rows, d] doubles, for references that
// compare other implementations with this one. weight and bias are [d] or
// null. The forward pass returns false when a value is not finite (out is
// then partly written). The backward pass adds each contribution to grad_x,
// grad_weight and grad_bias (the last two may be null) in the rule's order.
bool ag_layer_norm_forward(const double* x, uint64_t rows, uint64_t d, const double* weight, const double* bias,
                           double epsilon, double* out);
void ag_layer_norm_backward(const double* x, uint64_t rows, uint64_t d, const double* weight, const double* grad_out,
                            double epsilon, double* grad_x, double* grad_weight, double* grad_bias);

// The CPU gradient rule of a layer_norm node (parents x, then the weight and
// the bias when present; epsilon in saved_scalar). Errors are
// "autograd_backward(): ...".
void ag_layer_norm_backward_node(GCTensor* node, int line);

}  // namespace ZevoStd
