// autograd_embedding on the CPU: gathers one row of the table per id.

#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_forward.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_token_ids.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

// Gathers rows of a two-dimensional weight tensor by token id, on the host or on the GPU. The
// builtin checks the weight, turns the ids argument into a flat list and its shape, adds the row
// width to that shape, and hands over to the device path when the weight is resident. Both paths
// make a result whose graph input is the weight. The device path keeps its uint32 id buffer with
// the result in each case, the host path keeps the ids only when the weight requires a gradient.
constexpr BuiltinEntry kEntries[] = {
    named<"autograd_embedding", b_autograd_embedding, 2, 2>("autograd_embedding(token_ids, weight)",
        "Looks up embedding rows for token ids."),
};

// One thread per output element gathers from the resident table; the ids,
// uploaded once as uint32, stay with the result for the backward pass.
Value device_embedding(GCTensor* weight, const std::vector<uint64_t>& ids, std::vector<uint64_t>&& shape, int line) {
    constexpr const char* name = "autograd_embedding";
    ag_cuda_require_tensor(name, weight, line);
    ag_cuda_require_float32(name, weight, line);
    const uint64_t vocabulary = weight->shape[0], dims = weight->shape[1], count = ids.size();
    // The ids are narrowed to 32 bits below, and the number of output elements is held to the same
    // range: 70000 ids with 70000 columns would give 4900000000 elements, above 4294967295, and
    // fail. count has its own test because with dims 0 the product is 0 for every count.
    if (vocabulary > UINT32_MAX || dims > UINT32_MAX || count * dims > UINT32_MAX || count > UINT32_MAX) {
        ag_fail(name, "(): CUDA dimensions are too large", line);
    }
    ag_preflight_bytes(4 * count, name, line);
    AgTemporaryBytes staging_bytes(4 * count);
    const std::vector<uint32_t> narrowed(ids.begin(), ids.end());
    AgCudaAllocationRef id_buffer = ag_cuda_allocate_kind(name, count, TensorStorage::uint32, line);
    if (!ZevoCudaDriver::instance().upload_u32(id_buffer->handle, 0, narrowed.data(), count)) ag_cuda_fail(name, line);
    const Value result = ag_make_cuda_tensor(name, std::move(shape), weight->requires_grad, TensorOp::embedding,
                                             {weight}, line, TensorDType::float32);
    GCNativeRoot root(result);
    GCTensor* out = result.as_tensor();
    if (!ag_cuda_embedding_f32(ag_cuda_handle(weight), id_buffer->handle, ag_cuda_handle(out), vocabulary, count,
                               dims)) {
        ag_cuda_fail(name, line);
    }
    // The local reference holds the buffer until the kernel call has used its handle; only a
    // successful result takes it over.
    out->device_saved[2] = std::move(id_buffer);
    return result;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_embedding_builtin_entries() noexcept { return kEntries; }

Value b_autograd_embedding(const char* self, const Value* args, int, int line) {
    GCTensor* weight = ag_need_tensor(self, args[1], 1, line);
    ag_check_graph_operand(self, weight, line);
    if (weight->shape.size() != 2) ag_fail(self, "(): weight must have shape [vocabulary, dimensions]", line);
    const uint64_t vocabulary = weight->shape[0], dims = weight->shape[1];
    std::vector<uint64_t> shape;
    std::vector<uint64_t> ids = ag_token_ids(self, args[0], vocabulary, shape, line);
    // The row width is still to be added, so the ids may have at most 7 dimensions. Ids of shape
    // [2, 3] and 16 columns give [2, 3, 16].
    if (shape.size() >= 8) ag_fail(self, "(): output rank exceeds the tensor rank limit", line);
    shape.push_back(dims);
    const uint64_t n = ag_numel(self, shape, line);
    if (ag_tensor_is_resident(weight)) return device_embedding(weight, ids, std::move(shape), line);

    // Eight bytes for each output element and each id: 6 ids with 16 columns ask for 8 * (96 + 6)
    // = 816 bytes.
    ag_preflight_bytes(8 * (n + ids.size()), self, line);
    std::vector<double> out(n);
    double* o = out.data();
    // Row id starts at element id * dims, so with 4 columns id 3 copies elements 12 to 15. Rows
    // land in id order, and a repeated id copies its row again.
    for (uint64_t id : ids)
        for (uint64_t d = 0; d < dims; ++d) *o++ = weight->host[id * dims + d];
    Value result = ag_make_tensor(self, std::move(out), std::move(shape), weight->requires_grad, TensorOp::embedding,
                                  {weight}, line, weight->host.dtype);
    if (weight->requires_grad) ag_set_op_indices(result.as_tensor(), std::move(ids), self, line);
    return result;
}

}  // namespace ZevoStd
