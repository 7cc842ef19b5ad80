#pragma once
// The forward pass of a dense network and the reading of its inputs. All
// arithmetic is IEEE double, one sample at a time: each unit's sum starts at
// its bias and adds weight times input in index order, one multiply and one
// add per step (numeric files build without contraction into fused
// multiply-adds), so results match on every build.

#include <cstddef>
#include <vector>

#include "stdlib/nn/mlp_model.h"
#include "vm/value.h"

namespace ZevoStd {

// One sample's record for the backward pass: activations[0] is the input,
// activations[l + 1] the output of layer l; pre_activations[l] holds layer
// l's sums before its activation. Filled by appending, so pass it empty.
struct NnForwardCache {
    std::vector<std::vector<double>> activations;
    std::vector<std::vector<double>> pre_activations;
};

// Two buffers as wide as the widest layer, reused by every sample of a call
// so the forward loop allocates nothing.
class NnForwardScratch {
public:
    explicit NnForwardScratch(const NnModel& layers);

    // Runs input (layers[0].inputs values) through every layer; the result
    // has the last layer's width and stays valid until the next run.
    const double* run(const NnModel& layers, const double* input) noexcept;

private:
    std::vector<double> a_;
    std::vector<double> b_;
};

// One vector through the layers; with a cache, every intermediate vector is
// appended to it. input must have the first layer's width.
std::vector<double> nn_forward_one(const NnModel& layers, const std::vector<double>& input, NnForwardCache* cache);

// The same record written over cache, reusing its storage, so training
// allocates nothing per example once the first example has been run.
void nn_forward_record(const NnModel& layers, const double* input, NnForwardCache& cache);

// The lowest index holding the largest of v[0..n): only a strictly larger
// value moves the choice, so ties go to the lowest index.
inline std::size_t nn_arg_max(const double* v, std::size_t n) noexcept {
    std::size_t best = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (v[i] > v[best]) best = i;
    return best;
}

// The script's inputs as rows of width values (width 0: any length). An
// array whose first element is not an array is one vector (single set);
// otherwise each element is a row. [] gives no rows when allow_empty, else
// fails with "inputs cannot be empty".
std::vector<std::vector<double>> nn_parse_inputs(const char* name, const Value& inputs, std::size_t width,
                                                 bool& single, bool allow_empty, int line);

}  // namespace ZevoStd
