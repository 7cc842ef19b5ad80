#pragma once
// Gradients of one example's loss with respect to every weight and bias,
// from the record its forward pass left. The same container holds the
// optimizer's moments during training.

#include <cstddef>
#include <vector>

#include "stdlib/nn/forward_pass.h"
#include "stdlib/nn/losses.h"
#include "stdlib/nn/mlp_model.h"

namespace ZevoStd {

// Per layer, in layer order: the weight gradients laid out as NnLayer's
// weights (row o at o * inputs), and one bias gradient per output.
struct NnGradients {
    std::vector<std::vector<double>> weights;
    std::vector<std::vector<double>> bias;
};

// A container of the layers' shapes, every value 0.
NnGradients nn_zero_gradients(const NnModel& layers);

// Sets every value of g back to 0, keeping its storage.
void nn_clear_gradients(NnGradients& g) noexcept;

// The gradient with respect to z of an activation with output a, given the
// upstream gradient g; out may alias g.
void nn_activation_backward(NnActivation activation, const double* z, const double* a, const double* g, double* out,
                            std::size_t n) noexcept;
std::vector<double> nn_activation_backward(NnActivation activation, const std::vector<double>& z,
                                           const std::vector<double>& a, const std::vector<double>& g);

// Adds one example's gradients to grads. cache comes from nn_forward_one on
// the same layers; the loss and output activation form an admitted pairing.
void nn_accumulate_gradients(const NnModel& layers, const NnForwardCache& cache, const std::vector<double>& target,
                             NnLoss loss, NnGradients& grads);

}  // namespace ZevoStd
