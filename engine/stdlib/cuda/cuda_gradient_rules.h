#pragma once
// The device gradient rules: for one node of a resident graph, the float32
// contributions to its parents, computed on the GPU and added into the
// pass's gradient map. Each rule checks the node's recorded structure before
// it launches anything, so no kernel reads a buffer of the wrong size.
// Every message begins with "autograd_backward(): ".

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stdlib/cuda/cuda_tensors.h"

namespace ZevoStd {

using AgCudaGradientMap = std::unordered_map<GCTensor*, AgCudaAllocationRef>;

// What one device pass keeps while it walks the graph.
struct AgCudaBackwardPass {
    AgCudaGradientMap gradients;
    const GCTensor* loss = nullptr;
    // Every seed element is seed_value (sum and mean need it).
    bool uniform_seed = false;
    float seed_value = 0.0f;
    // Alive until the pass has synchronised.
    std::vector<AgCudaAllocationRef> workspaces;
};

// Adds a contribution into the tensor's entry (a private copy on the first
// one, an add kernel afterwards); nothing for a tensor without gradients.
void ag_cuda_accumulate_gradient(AgCudaGradientMap& map, GCTensor* tensor, const AgCudaAllocationRef& contribution,
                                 std::string_view name, int32_t line);

// Runs the rule of the node's op with its gradient g.
void ag_cuda_backward_node(AgCudaBackwardPass& pass, GCTensor* node, const AgCudaAllocationRef& g, int32_t line);

}  // namespace ZevoStd
