// Tensor inspection and conversion builtins: values, shape, dtype, sizes,
// the requires_grad flag and the graph-recorded change of element type.

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The two entries that pass 2, 2 have builtins that ignore argc and read args[1] directly, so they
// depend on being called with exactly two arguments. The others check their own count through
// only_tensor.
constexpr BuiltinEntry kEntries[] = {
    named<"autograd_data", b_autograd_data>("autograd_data(tensor)",
        "Returns tensor values as a number or nested arrays."),
    named<"autograd_item", b_autograd_item>("autograd_item(tensor)",
        "Returns the only value of a one-element tensor."),
    named<"autograd_shape", b_autograd_shape>("autograd_shape(tensor)",
        "Returns the dimensions of a tensor."),
    named<"autograd_dtype", b_autograd_dtype>("autograd_dtype(tensor)",
        "Returns the element type name of a tensor."),
    named<"autograd_numel", b_autograd_numel>("autograd_numel(tensor)",
        "Returns the number of elements of a tensor."),
    named<"autograd_requires_grad", b_autograd_requires_grad>("autograd_requires_grad(tensor)",
        "Checks whether a tensor tracks gradients."),
    named<"autograd_storage_bytes", b_autograd_storage_bytes>("autograd_storage_bytes(tensor)",
        "Returns the storage size of a tensor in bytes."),
    named<"autograd_set_requires_grad", b_autograd_set_requires_grad, 2, 2>("autograd_set_requires_grad(tensor, flag)",
        "Switches gradient tracking of a tensor on or off."),
    named<"autograd_cast", b_autograd_cast, 2, 2>("autograd_cast(tensor, dtype)",
        "Converts a tensor to another element type."),
};

// A device cast: unpack to float32, or pack a float32 view into 16 bits
// with a status word that flags values the target cannot hold.
Value device_cast(GCTensor* t, TensorDType dtype, int line) {
    constexpr const char* name = "autograd_cast";
    ag_cuda_require_tensor(name, t, line);
    const TensorDType from = t->host.dtype;
    // A device cast to the type the tensor already has returns the same object: no new storage and
    // no new graph node, so the result aliases the argument.
    if (dtype == from) return Value::object(t);
    // float64 is refused on either side of the conversion. A float64 to float64 cast never gets
    // here, because equal types have already returned.
    if (from == TensorDType::float64 || dtype == TensorDType::float64) {
        ag_fail(name, "(): resident CUDA cast supports float32, float16, and bfloat16", line);
    }
    std::vector<uint64_t> shape = t->shape;
    // The output tensor is made first, with t as its parent, so the kernels below write straight
    // into its device storage.
    const Value result = ag_make_cuda_tensor(name, std::move(shape), t->requires_grad, TensorOp::cast, {t}, line,
                                             dtype);
    // Until it is returned, the result is held only by this native frame, so it is rooted across
    // the allocations and driver calls that follow.
    GCNativeRoot root(result);
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    const uint64_t count = t->host.count;
    const uint64_t output = result.as_tensor()->device_data->handle;
    // The types differ and neither is float64, so a float32 target means a 16-bit source. Widening
    // cannot overflow, so this path needs no status word.
    if (dtype == TensorDType::float32) {
        if (!driver.unpack_u16_to_f32(t->device_data->handle, output, count)) ag_cuda_fail(name, line);
        return result;
    }
    // Owns the float32 intermediate of a 16-bit to 16-bit cast, such as float16 to bfloat16, which
    // unpacks and then packs. It is declared outside the branch because view still points into it
    // when the pack runs.
    AgCudaAllocationRef widened;
    uint64_t view = t->device_data->handle;
    if (from != TensorDType::float32) {
        widened = ag_cuda_allocate_kind(name, count, TensorStorage::float32, line);
        if (!driver.unpack_u16_to_f32(view, widened->handle, count)) ag_cuda_fail(name, line);
        view = widened->handle;
    }
    // One 4-byte cell serves as the status word. Filling it with 0.0f clears all its bits, so it
    // reads back as integer 0 unless the pack sets it.
    const AgCudaAllocationRef status = ag_cuda_allocate_kind(name, 1, TensorStorage::float32, line);
    if (!driver.fill_f32(status->handle, 0.0f, 1, 0) ||
        !driver.pack_f32_to_u16(view, output, status->handle, 1, count)) {
        ag_cuda_fail(name, line);
    }
    uint32_t word = 0;
    if (!driver.read_status_u32(status->handle, word)) ag_cuda_fail(name, line);
    // The check comes after the pack has written its output, so a failing cast abandons the whole
    // result. For example, 100000 fits float32 but is beyond the float16 maximum of 65504.
    if (word != 0) ag_fail(name, "(): value is non-finite or overflows the target CUDA dtype", line);
    return result;
}

// The one tensor argument of a single-argument builtin.
GCTensor* only_tensor(const char* name, const Value* args, int argc, int line) {
    // The count is checked before args[0] is read, so a call without arguments is refused rather
    // than read past its end.
    need_args(name, argc, 1, 1, line);
    return ag_need_tensor(name, args[0], 0, line);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_inspection_builtin_entries() noexcept { return kEntries; }

Value b_autograd_data(const char* self, const Value* args, int argc, int line) {
    GCTensor* t = only_tensor(self, args, argc, line);
    // Element values are read from the host buffer, so a device tensor has to be brought over
    // first. The shape, dtype and size builtins read only metadata and skip this step.
    ag_cuda_materialize_host(t, self, line);
    uint64_t position = 0;
    return ag_nested_value(t->host, t->shape, 0, position);
}

Value b_autograd_item(const char* self, const Value* args, int argc, int line) {
    GCTensor* t = only_tensor(self, args, argc, line);
    // The element count decides, not the rank: shapes [1] and [1, 1] pass, an empty tensor does
    // not. Testing before the host copy refuses a large device tensor without transferring it.
    if (t->host.count != 1) throw JitThrow(std::string(self) + "(): tensor must contain exactly one value", line);
    ag_cuda_materialize_host(t, self, line);
    return Value::number(t->host[0]);
}

// Builds a new array on each call, so a script that changes it leaves the tensor's shape alone. A
// tensor without dimensions gives an empty array.
Value b_autograd_shape(const char* self, const Value* args, int argc, int line) {
    const GCTensor* t = only_tensor(self, args, argc, line);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(t->shape.size());
    for (uint64_t d : t->shape) out->elements.push_back(Value::number(static_cast<double>(d)));
    return Value::object(out);
}

Value b_autograd_dtype(const char* self, const Value* args, int argc, int line) {
    const GCTensor* t = only_tensor(self, args, argc, line);
    return Value(tensor_dtype_info(t->host.dtype).name);
}

Value b_autograd_numel(const char* self, const Value* args, int argc, int line) {
    const GCTensor* t = only_tensor(self, args, argc, line);
    return Value::number(static_cast<double>(t->host.count));
}

Value b_autograd_requires_grad(const char* self, const Value* args, int argc, int line) {
    const GCTensor* t = only_tensor(self, args, argc, line);
    return Value::boolean(t->requires_grad);
}

Value b_autograd_storage_bytes(const char* self, const Value* args, int argc, int line) {
    const GCTensor* t = only_tensor(self, args, argc, line);
    // Computed from the element count and type, so a gradient buffer is not included. Six elements
    // of a 2-byte type give 12.
    const uint64_t bytes = t->host.count * tensor_dtype_size(t->host.dtype);
    return Value::number(static_cast<double>(bytes));
}

Value b_autograd_set_requires_grad(const char* self, const Value* args, int, int line) {
    GCTensor* t = ag_need_tensor(self, args[0], 0, line);
    if (!args[1].is_bool()) throw JitThrow(std::string(self) + "(): arg 2 must be a bool", line);
    // The flag of a recorded result follows from its operands when the node is built, so it can be
    // changed here only on a leaf.
    if (t->op != TensorOp::leaf) {
        throw JitThrow(std::string(self) + "(): only leaf tensors can change requires_grad", line);
    }
    const bool flag = args[1].as_bool();
    // Compared with the old flag before it is overwritten, so setting the same value again leaves
    // the version alone and does not invalidate saved graphs.
    if (flag != t->requires_grad) ++t->version;  // graphs that saved t see it as modified
    t->requires_grad = flag;
    // Runs on each call with false, even when tracking was already off, and drops both the host
    // and the device gradient.
    if (!flag) {
        // The byte count comes from grad.size(), so it has to be released before the vector is
        // emptied.
        ag_release_bytes(t, static_cast<uint64_t>(t->grad.size()) * sizeof(double));
        // Swapping with an empty vector gives the memory back, whereas clear() would keep the
        // capacity.
        std::vector<double>().swap(t->grad);
        t->device_grad.reset();
        t->device_grad_scale = 0.0f;
    }
    return args[0];
}

Value b_autograd_cast(const char* self, const Value* args, int, int line) {
    GCTensor* t = ag_need_tensor(self, args[0], 0, line);
    if (!args[1].is_str()) throw JitThrow(std::string(self) + "(): arg 2 must be a dtype string", line);
    ag_check_graph_operand(self, t, line);
    const TensorDType dtype = ag_parse_dtype(self, args[1].as_string()->str, line);
    // Resident tensors convert on the device. Host tensors go through doubles below and get a new
    // node even when the dtype is unchanged, unlike the device path.
    if (ag_tensor_is_resident(t)) return device_cast(t, dtype, line);
    std::vector<uint64_t> shape = t->shape;
    return ag_make_tensor(self, t->host.to_vector(), std::move(shape), t->requires_grad, TensorOp::cast, {t}, line,
                          dtype);
}

}  // namespace ZevoStd
