/*
 * Computes a dense network's outputs layer by layer and turns script arrays into the rows it runs
 * on. Each layer is a weighted sum followed by an in-place activation, and the entry points differ
 * only in where the vectors are kept: two alternating scratch buffers, a cache that is appended
 * to, or a cache that is overwritten. The arithmetic does no length checks, so rows must already
 * have the first layer's width, which callers get by passing that width to the parser.
 */
#include "stdlib/nn/forward_pass.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/number_arrays.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// z = bias + W x. Four rows run side by side: each sum still adds its terms
// in index order, but four independent chains keep the adder busy.
void dense(const NnLayer& l, const double* x, double* z) noexcept {
    const std::size_t n = l.inputs;
    const std::size_t m = l.outputs();
    const double* b = l.bias.data();
    std::size_t o = 0;
    // With 10 outputs this loop takes rows 0 to 3 and 4 to 7, and the loop after it takes rows 8
    // and 9. z must not overlap x, because x is read again after the first sums are stored.
    for (; o + 4 <= m; o += 4) {
        const double* w0 = l.row(o);
        // Rows lie back to back with n weights each, so adding n reaches the next row.
        const double* w1 = w0 + n;
        const double* w2 = w1 + n;
        const double* w3 = w2 + n;
        double s0 = b[o], s1 = b[o + 1], s2 = b[o + 2], s3 = b[o + 3];
        for (std::size_t i = 0; i < n; ++i) {
            const double xi = x[i];
            s0 = s0 + w0[i] * xi;
            s1 = s1 + w1[i] * xi;
            s2 = s2 + w2[i] * xi;
            s3 = s3 + w3[i] * xi;
        }
        z[o] = s0;
        z[o + 1] = s1;
        z[o + 2] = s2;
        z[o + 3] = s3;
    }
    for (; o < m; ++o) {
        const double* w = l.row(o);
        double s = b[o];
        for (std::size_t i = 0; i < n; ++i) s = s + w[i] * x[i];
        z[o] = s;
    }
}

// Applies the activation to z in place.
void activate(NnActivation a, double* z, std::size_t n) noexcept {
    switch (a) {
        case NnActivation::linear:
            return;
        case NnActivation::relu:
            for (std::size_t o = 0; o < n; ++o) z[o] = z[o] > 0 ? z[o] : 0.0;  // NaN gives 0
            return;
        case NnActivation::tanh:
            for (std::size_t o = 0; o < n; ++o) z[o] = std::tanh(z[o]);
            return;
        case NnActivation::sigmoid:
            // exp is only ever taken of a value <= 0, so it cannot overflow.
            for (std::size_t o = 0; o < n; ++o) {
                if (z[o] >= 0) {
                    z[o] = 1.0 / (1.0 + std::exp(-z[o]));
                } else {
                    // The same function with numerator and denominator multiplied by exp(z): z =
                    // -2 gives 0.135 / 1.135, about 0.119.
                    const double e = std::exp(z[o]);
                    z[o] = e / (1.0 + e);
                }
            }
            return;
        case NnActivation::softmax: {
            // Subtracting the largest sum leaves the result unchanged but makes every exponent at
            // most 0 for finite sums. The largest term is then 1, so s is at least 1: {1000, 1000}
            // becomes {1, 1} and then {0.5, 0.5}. Reading z[0] needs at least one output.
            double m = z[0];
            for (std::size_t o = 1; o < n; ++o)
                if (z[o] > m) m = z[o];
            double s = 0.0;
            for (std::size_t o = 0; o < n; ++o) {
                z[o] = std::exp(z[o] - m);
                s = s + z[o];
            }
            for (std::size_t o = 0; o < n; ++o) z[o] = z[o] / s;
            return;
        }
    }
}

}  // namespace

// Sized from these layers, so run must be given a model whose layers are no wider.
NnForwardScratch::NnForwardScratch(const NnModel& layers) {
    std::size_t widest = 0;
    for (const NnLayer& l : layers) widest = std::max(widest, l.outputs());
    a_.resize(widest);
    b_.resize(widest);
}

// For widths 8 then 2, layer 0 writes a_, layer 1 reads a_ and writes b_, and the result points
// into b_. The swap keeps a layer's input and output in different buffers.
const double* NnForwardScratch::run(const NnModel& layers, const double* input) noexcept {
    const double* x = input;
    double* out = a_.data();
    double* spare = b_.data();
    for (const NnLayer& l : layers) {
        dense(l, x, out);
        activate(l.activation, out, l.outputs());
        x = out;
        std::swap(out, spare);
    }
    return x;
}

// Without a cache a scratch is built for this one call, so loops over many samples are better
// served by their own scratch.
std::vector<double> nn_forward_one(const NnModel& layers, const std::vector<double>& input, NnForwardCache* cache) {
    if (!cache) {
        NnForwardScratch scratch(layers);
        const double* y = scratch.run(layers, input.data());
        return std::vector<double>(y, y + layers.back().outputs());
    }
    cache->activations.push_back(input);
    for (const NnLayer& l : layers) {
        std::vector<double> z(l.outputs());
        dense(l, cache->activations.back().data(), z.data());
        // activate overwrites its argument, so the sums are copied first to keep both versions in
        // the record.
        std::vector<double> a = z;
        activate(l.activation, a.data(), a.size());
        cache->pre_activations.push_back(std::move(z));
        cache->activations.push_back(std::move(a));
    }
    return cache->activations.back();
}

void nn_forward_record(const NnModel& layers, const double* input, NnForwardCache& cache) {
    // Both outer vectors get their full size before the loop, so the references taken inside it
    // stay valid.
    cache.activations.resize(layers.size() + 1);
    cache.pre_activations.resize(layers.size());
    cache.activations[0].assign(input, input + layers.front().inputs);
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const NnLayer& layer = layers[l];
        std::vector<double>& z = cache.pre_activations[l];
        z.resize(layer.outputs());
        dense(layer, cache.activations[l].data(), z.data());
        std::vector<double>& a = cache.activations[l + 1];
        a.assign(z.begin(), z.end());
        activate(layer.activation, a.data(), a.size());
    }
}

std::vector<std::vector<double>> nn_parse_inputs(const char* name, const Value& inputs, std::size_t width,
                                                 bool& single, bool allow_empty, int line) {
    if (!inputs.is_arr()) nn_fail(name, "inputs must be an array", line);
    const ArrayElements& items = inputs.as_array()->elements;
    std::vector<std::vector<double>> rows;
    // Set before the empty check, so [] is reported as a batch of no rows, not as a single vector.
    single = false;
    if (items.empty()) {
        if (!allow_empty) nn_fail(name, "inputs cannot be empty", line);
        return rows;
    }
    // Only the first element decides between one vector and a batch.
    if (!items[0].is_arr()) {
        single = true;
        rows.emplace_back();
        rows.back().reserve(items.size());
        nn_read_numbers(name, inputs, [] { return std::string("input"); }, width, rows.back(), line);
        return rows;
    }
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::vector<double>& row = rows.emplace_back();
        // The type test guards as_array, since nothing has checked this element yet;
        // nn_read_numbers receives it either way.
        if (items[i].is_arr()) row.reserve(items[i].as_array()->elements.size());
        nn_read_numbers(name, items[i], [i] { return "inputs[" + std::to_string(i) + "]"; }, width, row, line);
    }
    return rows;
}

}  // namespace ZevoStd
