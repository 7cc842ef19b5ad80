// CPU references of the kernels. Written as plain loops in the order the
// kernels promise; every intermediate is a float32 so each operation rounds
// once (the build has no floating-point contraction).

#include "kernel_reference.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>

namespace ZevoKernelReference {

namespace {

float from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t to_bits(float x) { return std::bit_cast<uint32_t>(x); }

// bits + 0x7FFF + lsb, without the NaN guard: the rounding add itself.
uint32_t bfloat16_round_add(uint32_t bits) { return bits + 0x7FFFu + ((bits >> 16) & 1u); }

// Rounds an operand to the compute precision and widens it back, so the product itself still runs
// in float32. Mode 0 leaves it alone, 1 goes through float16, and any other value through
// bfloat16. For example 1 + 2^-12 becomes 1 in both 16-bit modes.
float operand(float x, uint32_t compute) {
    if (compute == 0) return x;
    if (compute == 1) return half_to_float(float_to_half(x));
    return from_bits(round_to_bfloat16_bits(to_bits(x)));
}

// One operand element of a row-major product: A[m, k] (or stored [K, M]).
uint32_t a_index(uint32_t m, uint32_t k, uint32_t rows, uint32_t depth, bool trans) {
    // With 4 rows and depth 3, element (1, 2) sits at 1 * 3 + 2 = 5 as stored, or at 2 * 4 + 1 = 9
    // when the operand is stored transposed.
    return trans ? k * rows + m : m * depth + k;
}
uint32_t b_index(uint32_t k, uint32_t n, uint32_t cols, uint32_t depth, bool trans) {
    return trans ? n * depth + k : k * cols + n;
}

// The index counts elements, not bytes. The copy through memcpy avoids alignment and aliasing
// trouble on a byte buffer. Widening is exact for both 16-bit storages; bfloat16 is simply the
// upper half of a float32, so 0x3F80 becomes 0x3F800000, which is 1.
float read_storage(const std::vector<unsigned char>& bytes, uint32_t index, uint32_t storage) {
    if (storage == 0) {
        float x;
        std::memcpy(&x, bytes.data() + 4 * static_cast<size_t>(index), 4);
        return x;
    }
    uint16_t w;
    std::memcpy(&w, bytes.data() + 2 * static_cast<size_t>(index), 2);
    return storage == 1 ? half_to_float(w) : from_bits(static_cast<uint32_t>(w) << 16);
}

}  // namespace

// Splits off the sign and compares the magnitude as an integer, which orders floats the same way
// as their values. The order of the tests matters: NaN, then overflow, then subnormal results, and
// what remains fits the normal path.
uint16_t float_to_half(float x) {
    const uint32_t f = to_bits(x);
    const uint16_t sign = static_cast<uint16_t>((f >> 16) & 0x8000u);
    const uint32_t magnitude = f & 0x7FFFFFFFu;
    // The quiet bit is forced on, so a NaN whose kept payload bits are all zero cannot turn into
    // infinity.
    if (magnitude > 0x7F800000u) return static_cast<uint16_t>(sign | 0x7E00u | ((magnitude >> 13) & 0x3FFu));
    if (magnitude >= 0x47800000u) return static_cast<uint16_t>(sign | 0x7C00u);  // 2^16 and above, infinity
    if (magnitude < 0x38800000u) {
        // Below the smallest normal half: a multiple of 2^-24, rounded to even.
        const double units = std::nearbyint(static_cast<double>(from_bits(magnitude)) * 16777216.0);
        // Rounding up may give 1024 units, which is 0x0400, the bit pattern of the smallest normal
        // half, so this carry needs no special case.
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(units));
    }
    const uint32_t mantissa = magnitude & 0x7FFFFFu;
    // The exponent bias drops from 127 to 15, hence the 112. For 1.0 the exponent 127 becomes 15
    // and h is 0x3C00.
    uint32_t h = (((magnitude >> 23) - 112u) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFFu;
    // The 13 dropped bits are compared with their halfway point, and a tie goes to the even
    // result. 1 + 2^-11 is a tie with h = 0x3C00, already even, and stays; 1 + 3 * 2^-11 has h =
    // 0x3C01 and moves up to 0x3C02.
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h;  // a carry may reach infinity, as it should
    return static_cast<uint16_t>(sign | h);
}

// Every half has an exact float32 value, so nothing rounds here.
float half_to_float(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    const uint32_t mantissa = h & 0x3FFu;
    // An all-ones exponent stays all ones: a zero mantissa gives infinity, any other a NaN with
    // its payload shifted up.
    if (exponent == 0x1F) return from_bits(sign | 0x7F800000u | (mantissa << 13));
    if (exponent == 0) {
        // Zero and subnormals have no implicit leading bit, so the value is mantissa * 2^-24.
        // Negating the float afterwards keeps the sign of negative zero.
        const float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    }
    return from_bits(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

uint32_t round_to_bfloat16_bits(uint32_t bits) {
    // NaNs must leave before the rounding add, whose carry could run through the exponent into the
    // sign: 0x7FFFFFFF would come out as 0x80000000, negative zero.
    if ((bits & 0x7FFFFFFFu) > 0x7F800000u) return (bits & 0x80000000u) | 0x7FC00000u;
    // The added lowest kept bit sends ties to even: 0x3F808000 falls back to 0x3F80, while
    // 0x3F818000 rises to 0x3F82. The largest finite float32 carries into infinity.
    return bfloat16_round_add(bits) & 0xFFFF0000u;
}

std::vector<float> matmul_f32(const std::vector<float>& a, const std::vector<float>& b, uint32_t m, uint32_t n,
                              uint32_t k) {
    return matmul_ex_f32(a, b, m, n, k, false, false, 0);
}

// Computes C[m, n] from A[m, k] and B[k, n], with either operand optionally stored transposed.
// Operands are rounded to the compute precision first, while the accumulator stays float32.
std::vector<float> matmul_ex_f32(const std::vector<float>& a, const std::vector<float>& b, uint32_t m, uint32_t n,
                                 uint32_t k, bool trans_a, bool trans_b, uint32_t compute) {
    std::vector<float> c(static_cast<size_t>(m) * n);
    for (uint32_t row = 0; row < m; ++row) {
        for (uint32_t col = 0; col < n; ++col) {
            float acc = 0.0f;
            for (uint32_t i = 0; i < k; ++i) {
                const float x = operand(a[a_index(row, i, m, k, trans_a)], compute);
                const float y = operand(b[b_index(i, col, n, k, trans_b)], compute);
                // One rounding per step, with i rising from zero. Splitting the fma or reordering
                // the sum would change the last bits. A depth of zero leaves the element at 0.
                acc = std::fma(x, y, acc);
            }
            c[static_cast<size_t>(row) * n + col] = acc;
        }
    }
    return c;
}

// Same accumulation as matmul_ex_f32, but each operand has its own storage and is decoded from
// bytes. Decoding is exact, so the fma is the only step that rounds.
std::vector<float> matmul_typed_f32(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                                    uint32_t m, uint32_t n, uint32_t k, bool trans_a, bool trans_b,
                                    uint32_t storage_a, uint32_t storage_b) {
    std::vector<float> c(static_cast<size_t>(m) * n);
    for (uint32_t row = 0; row < m; ++row) {
        for (uint32_t col = 0; col < n; ++col) {
            float acc = 0.0f;
            for (uint32_t i = 0; i < k; ++i) {
                const float x = read_storage(a, a_index(row, i, m, k, trans_a), storage_a);
                const float y = read_storage(b, b_index(i, col, n, k, trans_b), storage_b);
                acc = std::fma(x, y, acc);
            }
            c[static_cast<size_t>(row) * n + col] = acc;
        }
    }
    return c;
}

std::vector<float> unpack_u16_f32(const std::vector<uint16_t>& in, uint32_t storage) {
    std::vector<float> out;
    for (const uint16_t w : in) out.push_back(storage == 1 ? half_to_float(w) : from_bits(static_cast<uint32_t>(w) << 16));
    return out;
}

// The flag reports a value that is not finite or lies beyond max_finite, tested before rounding.
// It is cleared on entry and stops nothing: each input still produces its word, so the output
// keeps the input's length.
std::vector<uint16_t> pack_f32_u16(const std::vector<float>& in, uint32_t storage, float max_finite, bool& flagged) {
    std::vector<uint16_t> out;
    flagged = false;
    for (const float x : in) {
        if (!std::isfinite(x) || std::fabs(x) > max_finite) flagged = true;
        out.push_back(storage == 1 ? float_to_half(x) : static_cast<uint16_t>(round_to_bfloat16_bits(to_bits(x)) >> 16));
    }
    return out;
}

// Operation codes are 0 add, 1 subtract, 2 multiply, and any other value divides. Division by zero
// follows IEEE and gives infinity or NaN. The second operand must be at least as long as the
// first.
std::vector<float> binary_f32(const std::vector<float>& a, const std::vector<float>& b, uint32_t op) {
    std::vector<float> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        switch (op) {
            case 0: out[i] = a[i] + b[i]; break;
            case 1: out[i] = a[i] - b[i]; break;
            case 2: out[i] = a[i] * b[i]; break;
            default: out[i] = a[i] / b[i]; break;
        }
    }
    return out;
}

std::vector<float> scale_f32(const std::vector<float>& in, float scale) {
    std::vector<float> out;
    for (const float x : in) out.push_back(x * scale);
    return out;
}

std::vector<float> affine_f32(const std::vector<float>& in, float scale, float bias) {
    std::vector<float> out;
    // The fma rounds once; a separate product and sum would round twice and could differ in the
    // last bit.
    for (const float x : in) out.push_back(std::fma(x, scale, bias));
    return out;
}

bool any_not_finite(const std::vector<float>& in) {
    for (const float x : in) {
        if (!std::isfinite(x)) return true;
    }
    return false;
}

// One Adam step per element, with the status bits gathered over the whole tensor. A set bit does
// not stop the update, so the results are filled in even for bad input.
AdamResult adam_f32(const std::vector<float>& p, const std::vector<float>& g, const std::vector<float>& m,
                    const std::vector<float>& v, const AdamHyper& h) {
    AdamResult r;
    for (size_t i = 0; i < p.size(); ++i) {
        if (!std::isfinite(p[i]) || !std::isfinite(g[i]) || !std::isfinite(m[i])) r.status |= 1;
        // The negated comparison rejects a negative second moment, whose square root would be NaN.
        // Bit 1 covers the other inputs, bit 2 this one, bit 4 the new moments and bit 8 the new
        // parameter.
        if (!std::isfinite(v[i]) || !(v[i] >= 0.0f)) r.status |= 2;
        // Weight decay joins the gradient before the moments are formed, so it also passes through
        // both running averages.
        const float gradient = std::fma(p[i], h.weight_decay, g[i]);
        // Moves the moment a fraction of the way to the gradient, which is why the struct carries
        // one minus beta. With moment 1, gradient 3 and fraction 0.1 the result is 1.2.
        const float m_new = std::fma(gradient - m[i], h.one_minus_beta1, m[i]);
        const float square = gradient * gradient;
        const float v_new = std::fma(square - v[i], h.one_minus_beta2, v[i]);
        if (!std::isfinite(m_new) || !std::isfinite(v_new) || !(v_new >= 0.0f)) r.status |= 4;
        const float numerator = m_new / h.correction1;
        const float root = std::sqrt(v_new / h.correction2);
        // Epsilon is added after the square root, not under it, which keeps the quotient finite
        // when the second moment is zero.
        const float step = numerator / (root + h.epsilon);
        const float p_new = std::fma(-h.learning_rate, step, p[i]);
        if (!std::isfinite(p_new)) r.status |= 8;
        r.parameter.push_back(p_new);
        r.m.push_back(m_new);
        r.v.push_back(v_new);
    }
    return r;
}

std::vector<float> bias_add_f32(const std::vector<float>& in, const std::vector<float>& bias, uint32_t cols) {
    std::vector<float> out(in.size());
    // The matrix is row-major, so the remainder by cols is the column, and the same bias row is
    // added to each row.
    for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] + bias[i % cols];
    return out;
}

std::vector<float> bias_gradient_f32(const std::vector<float>& grad_out, uint32_t rows, uint32_t cols) {
    std::vector<float> out(cols, 0.0f);
    for (uint32_t c = 0; c < cols; ++c) {
        float s = 0.0f;
        // Each column is summed from the first row down in float32; another order could round
        // differently.
        for (uint32_t r = 0; r < rows; ++r) s += grad_out[static_cast<size_t>(r) * cols + c];
        out[c] = s;
    }
    return out;
}

// The comparison is false for NaN and for negative zero, so both give positive zero.
float relu(float x) { return x > 0.0f ? x : 0.0f; }

// The gradient at exactly x = 0 is taken as 0, and a NaN input also blocks the gradient.
float relu_backward(float x, float grad_out) { return x > 0.0f ? grad_out : 0.0f; }

namespace {

// Phi(-|x|) = erfc(|x| / sqrt 2) / 2 by the erfcc approximation.
float lower_tail(float x) {
    // Polynomial coefficients from the second-highest degree down to the constant, in the order
    // Horner's scheme uses them. Bit patterns fix each float32 exactly, with no decimal conversion
    // in between.
    static const uint32_t coefficients[] = {0xBF527892, 0x3FBE87B0, 0xBF914E5D, 0x3E8EC7CC,
                                            0xBE3EC24C, 0x3DC636C9, 0x3EBF88FB, 0x3F8000C7};
    const float z = std::fabs(x) * from_bits(0x3F3504F3);
    const float half_z = z * 0.5f;
    // This maps z from zero to infinity onto t from 1 down to 0, the range on which the polynomial
    // is evaluated.
    const float t = 1.0f / (half_z + 1.0f);
    float q = from_bits(0x3E2EF945);
    for (const uint32_t c : coefficients) q = std::fma(q, t, from_bits(c));
    float e = std::fma(-z, z, from_bits(0xBFA1FC4E));
    e = std::fma(t, q, e);
    // The natural exponential is formed as a base-2 one, with the exponent multiplied by log2(e)
    // first. That product's rounding is part of the expected result.
    const float scaled = t * std::exp2(e * from_bits(0x3FB8AA3B));
    return scaled * 0.5f;
}

// Uses the symmetry Phi(x) = 1 - Phi(-x): the tail is already the answer for negative x, and is
// subtracted from 1 otherwise. Taking the negative side directly avoids the cancellation that
// would erase a small tail.
float cumulative(float x) {
    const float h = lower_tail(x);
    return x < 0.0f ? h : 1.0f - h;
}

}  // namespace

float gelu(float x) { return x * cumulative(x); }

// The derivative of x * Phi(x) is Phi(x) + x * phi(x), where phi is the normal density built from
// exp(-x^2 / 2). The fma adds both terms with a single rounding before the output gradient is
// applied.
float gelu_backward(float x, float grad_out) {
    const float square = x * x;
    const float exponent = (square * -0.5f) * from_bits(0x3FB8AA3B);
    const float density = std::exp2(exponent) * from_bits(0x3ECC422A);
    return grad_out * std::fma(x, density, cumulative(x));
}

std::vector<float> transpose_f32(const std::vector<float>& in, const std::vector<uint32_t>& shape, uint32_t first,
                                 uint32_t second) {
    std::vector<uint32_t> out_shape = shape;
    std::swap(out_shape[first], out_shape[second]);
    std::vector<float> out(in.size());
    std::vector<uint32_t> coordinate(shape.size(), 0);
    for (size_t i = 0; i < in.size(); ++i) {
        // Coordinate of input element i, then its place in the output.
        size_t rest = i;
        // Peels coordinates off from the last axis, which varies fastest. The decrement inside the
        // condition lets the unsigned counter stop after axis 0.
        for (size_t axis = shape.size(); axis-- > 0;) {
            coordinate[axis] = static_cast<uint32_t>(rest % shape[axis]);
            rest /= shape[axis];
        }
        std::swap(coordinate[first], coordinate[second]);
        size_t at = 0;
        // Folds the swapped coordinate back into an offset with the output's extents. For shape
        // [2, 3], input element 4 is (1, 1) and lands at 1 * 2 + 1 = 3 in the [3, 2] output.
        for (size_t axis = 0; axis < shape.size(); ++axis) at = at * out_shape[axis] + coordinate[axis];
        out[at] = in[i];
    }
    return out;
}

// Adds strictly left to right in float32; an empty input gives 0.
float sum_f32(const std::vector<float>& in) {
    float s = 0.0f;
    for (const float x : in) s += x;
    return s;
}

namespace {

// Exact statistics of one row: anchored on its first value, compensated
// sums for the centred mean and variance.
struct RowStats {
    // The mean is stored relative to the anchor, so the row's true mean is anchor + mean. rstd is
    // the reciprocal of the standard deviation with epsilon included.
    double anchor, mean, rstd;
    double normalised(float x) const { return ((static_cast<double>(x) - anchor) - mean) * rstd; }
};

// Needs at least one feature, since the first value is read as the anchor. Working on differences
// keeps a large common offset out of the sums: 1000, 1001, 1002 become 0, 1, 2 with mean 1 and
// variance 2/3.
RowStats row_stats(const float* x, uint32_t features, float epsilon) {
    RowStats r{};
    r.anchor = x[0];
    double sum = 0, c = 0;
    for (uint32_t j = 0; j < features; ++j) {
        const double y = (static_cast<double>(x[j]) - r.anchor) - c;
        const double t = sum + y;
        // Recovers the part of y that was lost when it was added to sum, and the next step
        // subtracts it. Algebraically this is zero, so a build that reassociates floating point
        // would remove the compensation.
        c = (t - sum) - y;
        sum = t;
    }
    r.mean = sum / static_cast<double>(features);
    double s = 0;
    // The second sum needs a fresh compensation term; the remainder of the first belongs to
    // another total.
    c = 0;
    for (uint32_t j = 0; j < features; ++j) {
        const double d = (static_cast<double>(x[j]) - r.anchor) - r.mean;
        const double y = d * d - c;
        const double t = s + y;
        c = (t - s) - y;
        s = t;
    }
    // This is the population variance, divided by the feature count. For a constant row it is
    // zero, and epsilon alone keeps the reciprocal finite.
    r.rstd = 1.0 / std::sqrt(s / static_cast<double>(features) + static_cast<double>(epsilon));
    return r;
}

}  // namespace

std::vector<float> layer_norm_f32(const std::vector<float>& in, const std::vector<float>& weight,
                                  const std::vector<float>& bias, uint32_t rows, uint32_t features, float epsilon,
                                  LayerNormStats& saved) {
    std::vector<float> out(in.size());
    saved = {};
    for (uint32_t r = 0; r < rows; ++r) {
        const float* x = in.data() + static_cast<size_t>(r) * features;
        const RowStats st = row_stats(x, features, epsilon);
        // Only the saved copies are rounded to float32 here. The outputs below use the float64
        // statistics and round once, at the final cast.
        saved.mean.push_back(static_cast<float>(st.anchor + st.mean));
        saved.rstd.push_back(static_cast<float>(st.rstd));
        for (uint32_t j = 0; j < features; ++j) {
            double y = st.normalised(x[j]);
            if (!weight.empty()) y *= static_cast<double>(weight[j]);
            if (!bias.empty()) y += static_cast<double>(bias[j]);
            out[static_cast<size_t>(r) * features + j] = static_cast<float>(y);
        }
    }
    return out;
}

// Recomputes the row statistics from the input instead of taking the saved float32 ones, so the
// gradient keeps float64 precision until the final cast.
std::vector<float> layer_norm_backward_f32(const std::vector<float>& in, const std::vector<float>& weight,
                                           const std::vector<float>& grad_out, uint32_t rows, uint32_t features,
                                           float epsilon) {
    std::vector<float> out(in.size());
    for (uint32_t r = 0; r < rows; ++r) {
        const size_t base = static_cast<size_t>(r) * features;
        const RowStats st = row_stats(in.data() + base, features, epsilon);
        // Gradient with respect to the normalised value: the output gradient times the weight, or
        // unchanged when there is no weight.
        const auto g = [&](uint32_t j) {
            const double u = grad_out[base + j];
            return weight.empty() ? u : u * static_cast<double>(weight[j]);
        };
        double s1 = 0, s2 = 0;
        for (uint32_t j = 0; j < features; ++j) {
            s1 += g(j);
            s2 = std::fma(g(j), st.normalised(in[base + j]), s2);
        }
        const double m1 = s1 / features, m2 = s2 / features;
        for (uint32_t j = 0; j < features; ++j) {
            // With n the normalised value, this is (g - mean(g) - n * mean(g * n)) * rstd. The two
            // subtracted means account for each input also moving the row's mean and its variance.
            out[base + j] = static_cast<float>(std::fma(st.normalised(in[base + j]), -m2, g(j) - m1) * st.rstd);
        }
    }
    return out;
}

// Overwrites both gradients instead of adding to them. Each feature sums over the rows in float64
// and rounds once at the end.
void layer_norm_parameter_backward_f32(const std::vector<float>& in, const std::vector<float>& grad_out, uint32_t rows,
                                       uint32_t features, float epsilon, std::vector<float>& grad_weight,
                                       std::vector<float>& grad_bias) {
    grad_weight.assign(features, 0.0f);
    grad_bias.assign(features, 0.0f);
    for (uint32_t j = 0; j < features; ++j) {
        double gw = 0, gb = 0;
        for (uint32_t r = 0; r < rows; ++r) {
            const size_t base = static_cast<size_t>(r) * features;
            const double dy = grad_out[base + j];
            gb += dy;
            // The statistics are recomputed for each element, though they depend only on the row.
            // This costs time of order rows * features^2 but leaves the result unchanged.
            gw = std::fma(dy, row_stats(in.data() + base, features, epsilon).normalised(in[base + j]), gw);
        }
        grad_weight[j] = static_cast<float>(gw);
        grad_bias[j] = static_cast<float>(gb);
    }
}

std::vector<float> layer_norm_scaled_f32(const std::vector<float>& in, const std::vector<float>& weight,
                                         const std::vector<float>& bias, uint32_t rows, uint32_t features,
                                         float epsilon, LayerNormStats& saved) {
    std::vector<float> out(in.size());
    saved = {};
    for (uint32_t r = 0; r < rows; ++r) {
        const float* x = in.data() + static_cast<size_t>(r) * features;
        float scale = 0.0f;
        for (uint32_t j = 0; j < features; ++j) scale = std::fmax(scale, std::fabs(x[j]));
        // The floor of sqrt(epsilon) keeps the divisor above zero for an all-zero row, provided
        // epsilon is positive.
        scale = std::fmax(scale, std::sqrt(epsilon));
        float mean = 0.0f;
        // A running mean: each value moves it by its difference over the count so far. Values 1
        // and 3 give 1, then 1 + 2 / 2 = 2. Counting from 1 avoids a division by zero.
        for (uint32_t k = 1; k <= features; ++k) mean = mean + (x[k - 1] / scale - mean) / static_cast<float>(k);
        float acc = 0.0f;
        for (uint32_t j = 0; j < features; ++j) {
            const float d = x[j] / scale - mean;
            acc = std::fma(d, d, acc);
        }
        const float variance = acc / static_cast<float>(features);
        const bool spread = variance > 0.0f;
        // Epsilon is divided by the scale twice to match the scaled variance. Forming scale *
        // scale first could overflow or underflow. For the row 2, 4 with a tiny epsilon, the scale
        // is 4, the variance 0.0625 and the inverse about 4.
        const float inverse = spread ? 1.0f / std::sqrt(variance + (epsilon / scale) / scale) : 0.0f;
        saved.mean.push_back(spread ? mean * scale : x[0]);
        // Dividing by the scale converts back to the units of the input. A row without measurable
        // spread reports its first value as the mean and the limit 1 / sqrt(epsilon) here.
        saved.rstd.push_back(spread ? inverse / scale : 1.0f / std::sqrt(epsilon));
        for (uint32_t j = 0; j < features; ++j) {
            // A row without spread normalises to zero, so its output is the bias alone, or zero
            // without one.
            float y = spread ? (x[j] / scale - mean) * inverse : 0.0f;
            if (!weight.empty()) y *= weight[j];
            if (!bias.empty()) y += bias[j];
            out[static_cast<size_t>(r) * features + j] = y;
        }
    }
    return out;
}

std::vector<float> embedding_f32(const std::vector<float>& weight, const std::vector<uint32_t>& ids,
                                 uint32_t vocabulary, uint32_t dimensions) {
    std::vector<float> out;
    for (const uint32_t id : ids) {
        for (uint32_t d = 0; d < dimensions; ++d) {
            out.push_back(id < vocabulary ? weight[static_cast<size_t>(id) * dimensions + d] : 0.0f);
        }
    }
    return out;
}

std::vector<float> embedding_backward_f32(const std::vector<uint32_t>& ids, const std::vector<float>& grad_out,
                                          uint32_t vocabulary, uint32_t dimensions) {
    std::vector<float> table(static_cast<size_t>(vocabulary) * dimensions, 0.0f);
    for (size_t t = 0; t < ids.size(); ++t) {
        if (ids[t] >= vocabulary) continue;
        for (uint32_t d = 0; d < dimensions; ++d) {
            // Repeated ids add up in the order of the tokens, so two tokens with id 2 both
            // contribute to row 2.
            table[static_cast<size_t>(ids[t]) * dimensions + d] += grad_out[t * dimensions + d];
        }
    }
    return table;
}

std::vector<float> embedding_f32_float(const std::vector<float>& weight, const std::vector<float>& ids,
                                       uint32_t dimensions) {
    std::vector<float> out;
    for (const float id : ids) {
        // Truncation turns 2.9 into row 2. The caller must keep the ids within the table, because
        // the row is used as an index directly.
        const auto row = static_cast<size_t>(std::trunc(id));
        for (uint32_t d = 0; d < dimensions; ++d) out.push_back(weight[row * dimensions + d]);
    }
    return out;
}

// Accumulates into the caller's table, which must already have its full size and hold zeros or an
// earlier gradient. The flat index g splits into token g / dimensions and column g % dimensions.
void embedding_backward_f32_float(const std::vector<float>& ids, const std::vector<float>& grad_out,
                                  std::vector<float>& grad_weight, uint32_t dimensions) {
    for (size_t g = 0; g < grad_out.size(); ++g) {
        const auto row = static_cast<size_t>(std::trunc(ids[g / dimensions]));
        grad_weight[row * dimensions + g % dimensions] += grad_out[g];
    }
}

namespace {

// These convert between bases: the first turns a natural exponent into a base-2 one, the second a
// base-2 logarithm into a natural one.
constexpr uint32_t kLog2E = 0x3FB8AA3B;
constexpr uint32_t kLn2 = 0x3F317218;

// exp(x - max) as the kernels form it: a float32 difference and product,
// then the base-2 exponential.
float shifted_exp(float x, float max) { return std::exp2((x - max) * from_bits(kLog2E)); }

// Reads the first logit unconditionally, so a row needs at least one class. fmax returns the
// number when just one argument is NaN.
float row_max(const std::vector<float>& logits, size_t base, uint32_t classes) {
    float mx = logits[base];
    for (uint32_t j = 1; j < classes; ++j) mx = std::fmax(mx, logits[base + j]);
    return mx;
}

}  // namespace

CrossEntropyStats cross_entropy_ids_stats_f32(const std::vector<float>& logits, uint32_t rows, uint32_t classes) {
    CrossEntropyStats stats;
    for (uint32_t r = 0; r < rows; ++r) {
        const size_t base = static_cast<size_t>(r) * classes;
        const float mx = row_max(logits, base, classes);
        double sum = 0.0;
        // Float32 terms are summed in float64. Subtracting the maximum makes the largest term
        // exactly 1, so for finite logits the sum is at least 1 and the exponentials cannot
        // overflow.
        for (uint32_t j = 0; j < classes; ++j) sum += static_cast<double>(shifted_exp(logits[base + j], mx));
        stats.max.push_back(mx);
        stats.inv_sum.push_back(static_cast<float>(1.0 / sum));
    }
    return stats;
}

float cross_entropy_ids_loss_f32(const std::vector<float>& logits, const std::vector<uint32_t>& ids,
                                 const CrossEntropyStats& stats, uint32_t rows, uint32_t classes) {
    double total = 0.0;
    for (uint32_t r = 0; r < rows; ++r) {
        // A single id out of range makes the whole loss NaN, unlike the backward function, which
        // marks only that row.
        if (ids[r] >= classes) return std::numeric_limits<float>::quiet_NaN();
        // The statistics hold 1 / sum, so the negated logarithm recovers log(sum).
        const float log_sum = -(std::log2(stats.inv_sum[r]) * from_bits(kLn2));
        const double x = logits[static_cast<size_t>(r) * classes + ids[r]];
        // Row loss is max - logit + log(sum). For logits 0 and 0.693 with id 0, the terms are 0.5
        // and 1, the sum is 1.5, and the loss is 0.693 + 0.405, about ln 3.
        total += (static_cast<double>(stats.max[r]) - x) + static_cast<double>(log_sum);
    }
    return static_cast<float>(total / static_cast<double>(rows));
}

std::vector<float> cross_entropy_ids_backward_f32(const std::vector<float>& logits, const std::vector<uint32_t>& ids,
                                                  float grad_loss, const CrossEntropyStats& stats, uint32_t rows,
                                                  uint32_t classes) {
    std::vector<float> out;
    // The loss is a mean over rows, so each row receives its share of the incoming gradient.
    const float scale = static_cast<float>(static_cast<double>(grad_loss) / static_cast<double>(rows));
    for (size_t g = 0; g < logits.size(); ++g) {
        const size_t r = g / classes;
        const uint32_t j = static_cast<uint32_t>(g % classes);
        if (ids[r] >= classes) {
            out.push_back(std::numeric_limits<float>::quiet_NaN());
            continue;
        }
        const float p = shifted_exp(logits[g], stats.max[r]) * stats.inv_sum[r];
        // Softmax probability minus the one-hot target: a target class with probability 1/3 gets
        // -2/3 times the scale, and the other classes get their probability times the scale.
        out.push_back((p - (j == ids[r] ? 1.0f : 0.0f)) * scale);
    }
    return out;
}

float cross_entropy_ids_serial_f32(const std::vector<float>& logits, const std::vector<uint32_t>& ids, uint32_t rows,
                                   uint32_t classes, CrossEntropyStats& stats) {
    double total = 0.0;
    stats = {};
    for (uint32_t r = 0; r < rows; ++r) {
        const size_t base = static_cast<size_t>(r) * classes;
        const float mx = row_max(logits, base, classes);
        // Here the denominator accumulates in float32 and its logarithm is taken directly, so the
        // last bits can differ from the two-step version above.
        float sum = 0.0f;
        for (uint32_t j = 0; j < classes; ++j) sum += shifted_exp(logits[base + j], mx);
        const float log_sum = std::log2(sum) * from_bits(kLn2);
        // An id out of range is clamped to the last class instead of giving NaN: with 4 classes,
        // id 9 is treated as 3.
        const uint32_t id = std::min(ids[r], classes - 1);
        total += (static_cast<double>(mx) - static_cast<double>(logits[base + id])) + static_cast<double>(log_sum);
        stats.max.push_back(mx);
        stats.inv_sum.push_back(1.0f / sum);
    }
    return static_cast<float>(total / static_cast<double>(rows));
}

}  // namespace ZevoKernelReference
