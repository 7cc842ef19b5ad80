/*
 * Turns the record of one forward pass into gradient sums by walking the layers from last to
 * first. nn_accumulate_gradients starts with the loss slope at the output, adds each layer's share
 * to grads, then carries the slope back through that layer's weights and the activation before it.
 * It adds rather than overwrites, so grads must already have the model's shapes and start from
 * zeros, or be cleared between batches.
 */
#include "stdlib/nn/backprop.h"

#include <algorithm>

namespace ZevoStd {

NnGradients nn_zero_gradients(const NnModel& layers) {
    NnGradients g;
    g.weights.reserve(layers.size());
    g.bias.reserve(layers.size());
    for (const NnLayer& l : layers) {
        g.weights.emplace_back(l.weights.size(), 0.0);
        g.bias.emplace_back(l.bias.size(), 0.0);
    }
    return g;
}

void nn_clear_gradients(NnGradients& g) noexcept {
    for (std::vector<double>& w : g.weights) std::fill(w.begin(), w.end(), 0.0);
    for (std::vector<double>& b : g.bias) std::fill(b.begin(), b.end(), 0.0);
}

// Relu reads z and has slope 0 at z = 0, while tanh, sigmoid and softmax work from the output a
// alone. For tanh with a = 0.5 and g = 2 the result is (1 - 0.25) * 2 = 1.5.
void nn_activation_backward(NnActivation activation, const double* z, const double* a, const double* g, double* out,
                            std::size_t n) noexcept {
    switch (activation) {
        case NnActivation::relu:
            for (std::size_t i = 0; i < n; ++i) out[i] = (z[i] > 0 ? 1.0 : 0.0) * g[i];
            return;
        case NnActivation::tanh:
            for (std::size_t i = 0; i < n; ++i) out[i] = (1.0 - a[i] * a[i]) * g[i];
            return;
        case NnActivation::sigmoid:
            for (std::size_t i = 0; i < n; ++i) out[i] = ((1.0 - a[i]) * a[i]) * g[i];
            return;
        case NnActivation::softmax: {
            // Each softmax output depends on all inputs, so the weighted sum is finished before
            // out is written; otherwise an aliased g would be overwritten too early. With a =
            // {0.25, 0.75} and g = {1, 0}, s is 0.25 and out is {0.1875, -0.1875}.
            double s = 0.0;
            for (std::size_t j = 0; j < n; ++j) s = s + g[j] * a[j];
            for (std::size_t i = 0; i < n; ++i) out[i] = (g[i] - s) * a[i];
            return;
        }
        case NnActivation::linear:
            break;
    }
    // std::copy may not write onto the start of its own source range, so the aliased case is
    // skipped; the values are already in place.
    if (out != g) std::copy(g, g + n, out);
}

std::vector<double> nn_activation_backward(NnActivation activation, const std::vector<double>& z,
                                           const std::vector<double>& a, const std::vector<double>& g) {
    std::vector<double> out(a.size());
    nn_activation_backward(activation, z.data(), a.data(), g.data(), out.data(), a.size());
    return out;
}

void nn_accumulate_gradients(const NnModel& layers, const NnForwardCache& cache, const std::vector<double>& target,
                             NnLoss loss, NnGradients& grads) {
    const std::size_t count = layers.size();
    const std::vector<double>& a = cache.activations.back();
    const std::size_t k = a.size();
    const double kd = static_cast<double>(k);
    std::vector<double> delta(k);
    // delta is the slope with respect to the last layer's z. For the two cross entropies the
    // activation's derivative cancels against the loss, so only mse calls nn_activation_backward.
    switch (loss) {
        case NnLoss::binary_cross_entropy:
            for (std::size_t i = 0; i < k; ++i) delta[i] = (a[i] - target[i]) / kd;
            break;
        case NnLoss::categorical_cross_entropy:
            for (std::size_t i = 0; i < k; ++i) delta[i] = a[i] - target[i];
            break;
        case NnLoss::mse:
            for (std::size_t i = 0; i < k; ++i) delta[i] = ((a[i] - target[i]) * 2.0) / kd;
            nn_activation_backward(layers.back().activation, cache.pre_activations.back().data(), a.data(),
                                   delta.data(), delta.data(), k);
            break;
    }
    std::vector<double> upstream;
    for (std::size_t l = count; l-- > 0;) {
        const NnLayer& layer = layers[l];
        // activations[l] is the input of layer l, and activations.back() is the network's output.
        const std::vector<double>& x = cache.activations[l];
        const std::size_t n = layer.inputs;
        double* gw = grads.weights[l].data();
        double* gb = grads.bias[l].data();
        for (std::size_t j = 0; j < layer.outputs(); ++j) {
            const double d = delta[j];
            gb[j] = gb[j] + d;
            double* row = gw + j * n;
            for (std::size_t i = 0; i < n; ++i) row[i] = row[i] + d * x[i];
        }
        if (l == 0) break;
        // This must use the old delta and its size, one value per output of this layer, before
        // delta is resized to the width of the layer below.
        upstream.assign(n, 0.0);
        for (std::size_t j = 0; j < layer.outputs(); ++j) {
            const double d = delta[j];
            const double* w = layer.row(j);
            for (std::size_t i = 0; i < n; ++i) upstream[i] = upstream[i] + d * w[i];
        }
        delta.resize(n);
        nn_activation_backward(layers[l - 1].activation, cache.pre_activations[l - 1].data(), x.data(),
                               upstream.data(), delta.data(), n);
    }
}

}  // namespace ZevoStd
