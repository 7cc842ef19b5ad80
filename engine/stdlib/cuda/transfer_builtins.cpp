// Moving a tensor between the CPU and the GPU (autograd_to, recorded in the
// graph as op to) and asking where it lives (autograd_device).

#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_options.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

// Declared ahead of the table, because kEntries names both functions as template arguments before
// their bodies appear.
Value b_autograd_to(const char* self, const Value* args, int argc, int line);
Value b_autograd_device(const char* self, const Value* args, int argc, int line);

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"autograd_to", b_autograd_to, 2, 2>("autograd_to(tensor, device)",
        "Moves a tensor to the CPU or a CUDA device."),
    named<"autograd_device", b_autograd_device, 1, 1>("autograd_device(tensor)",
        "Returns the device a tensor lives on."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_transfer_builtin_entries() noexcept { return kEntries; }

// A tensor already on the requested side comes back as the same object. Otherwise the host values
// are copied into a new tensor that keeps shape, dtype and requires_grad and names the source as
// its graph input.
Value b_autograd_to(const char* self, const Value* args, int, int line) {
    GCTensor* source = ag_need_tensor(self, args[0], 0, line);
    if (!args[1].is_str()) throw JitThrow(std::string(self) + "(): arg 2 must be a device string", line);
    const bool cuda = ag_parse_device_request(self, args[1].as_string()->str, line);
    // Only CPU versus CUDA is compared: a CPU request for a non-resident tensor is false == false,
    // so it returns early and records no graph node.
    if (cuda == ag_tensor_is_resident(source)) return args[0];
    ag_check_graph_operand(self, source, line);
    // Must come before source->host is read below, since a resident tensor's values have to be
    // brought to the host first.
    ag_cuda_materialize_host(source, self, line);
    // Copied because the vector is moved into the new tensor; the source keeps its own shape.
    std::vector<uint64_t> shape = source->shape;
    Value result = ag_make_tensor(self, source->host.to_vector(), std::move(shape), source->requires_grad,
                                  TensorOp::to, {source}, line, source->host.dtype);
    if (cuda) {
        // Until this returns, only a local holds the new tensor, so it is rooted for the length of
        // the upload.
        GCNativeRoot root(result);
        ag_cuda_upload(result.as_tensor(), self, line);
    }
    return result;
}

Value b_autograd_device(const char* self, const Value* args, int, int line) {
    const GCTensor* t = ag_need_tensor(self, args[0], 0, line);
    if (!ag_tensor_is_resident(t)) return Value("cpu");
    return Value::string("cuda:" + std::to_string(t->device_data->device));
}

}  // namespace ZevoStd
