// autograd_embedding on the CPU: gathers one row of the table per id.

#include <vector>

#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/tensor/tensor_builtins.h"
#include "stdlib/tensor/tensor_creation.h"
#include "stdlib/tensor/tensor_graph.h"
#include "stdlib/tensor/tensor_memory.h"
#include "stdlib/tensor/tensor_token_ids.h"
#include "stdlib/tensor/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    {"autograd_embedding", b_autograd_embedding},
};

}  // namespace

std::span<const BuiltinEntry> autograd_embedding_builtin_entries() noexcept { return kEntries; }

Value b_autograd_embedding(const Value* args, int argc, int line) {
    constexpr const char* name = "autograd_embedding";
    need_args(name, argc, 2, 2, line);
    GCTensor* weight = ag_need_tensor(name, args[1], 1, line);
    ag_check_graph_operand(name, weight, line);
    if (weight->shape.size() != 2) ag_fail(name, "(): weight must have shape [vocabulary, dimensions]", line);
    const uint64_t vocabulary = weight->shape[0], dims = weight->shape[1];
    std::vector<uint64_t> shape;
    // The gather below does no range check of its own: an id of vocabulary or more would index
    // past the table, so the ids must come through this call, which is given the limit and fills
    // shape.
    std::vector<uint64_t> ids = ag_token_ids(name, args[0], vocabulary, shape, line);
    // The test comes before dims is appended, so ids of rank 7 still give a result of rank 8.
    if (shape.size() >= 8) ag_fail(name, "(): output rank exceeds the tensor rank limit", line);
    shape.push_back(dims);
    const uint64_t n = ag_numel(name, shape, line);
    if (ag_tensor_is_resident(weight)) ag_cuda_device_path(name, line);

    ag_preflight_bytes(8 * (n + ids.size()), name, line);
    std::vector<double> out(n);
    double* o = out.data();
    // Rows are copied in id order and a repeated id copies its row again. With dims = 4, id 3
    // reads elements 12 to 15.
    for (uint64_t id : ids)
        for (uint64_t d = 0; d < dims; ++d) *o++ = weight->host[id * dims + d];
    Value result = ag_make_tensor(name, std::move(out), std::move(shape), weight->requires_grad, TensorOp::embedding,
                                  {weight}, line, weight->host.dtype);
    // The ids record which row each output came from. They are moved only now, after the gather
    // has read them, and are dropped if weight needs no gradient.
    if (weight->requires_grad) ag_set_op_indices(result.as_tensor(), std::move(ids), name, line);
    return result;
}

}  // namespace ZevoStd
