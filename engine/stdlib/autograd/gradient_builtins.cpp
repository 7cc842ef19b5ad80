// Looking at and managing leaf gradients: autograd_grad, _grad_info,
// _grad_norm, _clip_grad_norm, _zero_grad and _detach.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_parameters.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"autograd_grad", b_autograd_grad, 1, 1>("autograd_grad(tensor)",
        "Returns the gradient of a tensor as nested arrays, or nil."),
    named<"autograd_grad_info", b_autograd_grad_info, 1, 1>("autograd_grad_info(tensor)",
        "Describes the gradient state of a tensor."),
    named<"autograd_grad_norm", b_autograd_grad_norm, 1, 1>("autograd_grad_norm(parameters)",
        "Returns the global gradient norm of parameters."),
    named<"autograd_clip_grad_norm", b_autograd_clip_grad_norm, 2, 2>("autograd_clip_grad_norm(parameters, max_norm)",
        "Scales gradients down to a maximum global norm and returns the norm before clipping."),
    named<"autograd_zero_grad", b_autograd_zero_grad, 1, 1>("autograd_zero_grad(parameters)",
        "Clears the gradients of parameters."),
    named<"autograd_detach", b_autograd_detach, 1, 1>("autograd_detach(tensor)",
        "Returns a copy of a tensor cut off from the graph."),
};

// Euclidean norm of every CPU gradient entry of the list, without
// overflowing the squares.
double gradient_norm(const char* name, const std::vector<GCTensor*>& list, int line) {
    // An empty list, or one whose tensors have no gradient, leaves the norm at 0.
    double norm = 0;
    for (const GCTensor* t : list) {
        for (double x : t->grad) {
            if (!ag_bounded(x)) ag_fail(name, "(): gradient is not finite", line);
            // Each step folds one entry into the norm so far: entries 3, 4 and 12 give 3, then 5,
            // then 13.
            norm = std::hypot(norm, x);
        }
    }
    return norm;
}

// A device gradient as script values, as stored (a scaled one times its scale).
Value device_gradient(const char* name, const GCTensor* t, int line) {
    ag_cuda_require_tensor(name, t, line);
    ag_cuda_require_f32_allocation(name, t, t->device_grad, "gradient state", line);
    const uint64_t n = t->host.count;
    // The bound is the largest n for which 12 * n still fits in 64 bits, so the two products below
    // cannot wrap.
    if (n > 1537228672809129301ull) ag_fail(name, "(): CUDA gradient size overflows", line);
    // Each element needs 4 bytes in the downloaded float vector and 8 in the widened double
    // vector, and both are alive at once.
    ag_preflight_bytes(12 * n, name, line);
    AgTemporaryBytes held(12 * n);
    std::vector<float> values;
    if (!ZevoCudaDriver::instance().download_f32(t->device_grad->handle, values, n, 0)) ag_cuda_fail(name, line);
    std::vector<double> wide(values.begin(), values.end());
    for (double x : wide)
        if (!std::isfinite(x)) ag_fail(name, "(): CUDA gradient is not finite", line);
    // The nested walk advances this cursor through the flat values as it descends the shape.
    uint64_t position = 0;
    return ag_nested_value(wide, t->shape, 0, position);
}

Value info_dict(bool present, const char* dtype, const std::string& device, double elements, double bytes,
                double scale, const GCTensor* t) {
    // Both 0 and 1 count as unscaled. A gradient just replaced by autograd_zero_grad has scale 0,
    // while a scale of 1024 would be reported as scaled.
    const bool scaled = present && scale != 0 && scale != 1;
    const bool leaf = t->op == TensorOp::leaf;
    GCDict* out = GC::allocate<GCDict>();
    out->entries["present"] = Value::boolean(present);
    out->entries["dtype"] = Value(dtype);
    out->entries["device"] = Value(device.c_str());
    out->entries["elements"] = Value::number(elements);
    out->entries["storage_bytes"] = Value::number(bytes);
    out->entries["scale"] = Value::number(scale);
    out->entries["scaled"] = Value::boolean(scaled);
    out->entries["leaf"] = Value::boolean(leaf);
    out->entries["requires_grad"] = Value::boolean(t->requires_grad);
    // This depends on the tensor and its scale alone, so a trainable leaf that has no gradient yet
    // also reports true.
    out->entries["optimizer_ready"] = Value::boolean(leaf && t->requires_grad && !scaled);
    return Value::object(out);
}

Value device_grad_info(const char* name, const GCTensor* t, int line) {
    // This check comes first because the lines below read device_data for the device name.
    ag_cuda_require_tensor(name, t, line);
    if (!t->grad.empty()) ag_fail(name, "(): CUDA tensor has a legacy host gradient", line);
    const float s = t->device_grad_scale;
    // The scale must be finite and not negative, and without a device gradient it must be exactly
    // 0.
    if (!std::isfinite(s) || s < 0 || (!t->device_grad && s != 0)) {
        ag_fail(name, "(): corrupted CUDA gradient scale", line);
    }
    const std::string device = "cuda:" + std::to_string(t->device_data->device);
    if (!t->device_grad) return info_dict(false, "float32", device, 0, 0, 0, t);
    ag_cuda_require_f32_allocation(name, t, t->device_grad, "gradient state", line);
    const double elements = static_cast<double>(t->device_grad->count);
    // Device gradients are 32-bit floats, so 6 elements are reported as 24 storage bytes.
    return info_dict(true, "float32", device, elements, 4 * elements, s, t);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_gradient_builtin_entries() noexcept { return kEntries; }

Value b_autograd_grad(const char* self, const Value* args, int, int line) {
    const GCTensor* t = ag_need_tensor(self, args[0], 0, line);
    const float s = t->device_grad_scale;
    if (!std::isfinite(s) || s < 0) ag_fail(self, "(): corrupted CUDA gradient scale", line);
    // A device gradient takes precedence over the host vector. Once this branch is passed there is
    // no device gradient, so a nonzero scale can only be corruption.
    if (t->device_grad) return device_gradient(self, t, line);
    if (s != 0) ag_fail(self, "(): corrupted CUDA gradient scale", line);
    // An empty vector means that no gradient was ever stored, which differs from a gradient full
    // of zeros: that one comes back as arrays.
    if (t->grad.empty()) return Value::nil();
    // The shape walk below reads one entry per element.
    if (t->grad.size() != t->host.count) ag_fail(self, "(): corrupted CPU gradient state", line);
    uint64_t position = 0;
    return ag_nested_value(t->grad, t->shape, 0, position);
}

Value b_autograd_grad_info(const char* self, const Value* args, int, int line) {
    const GCTensor* t = ag_need_tensor(self, args[0], 0, line);
    if (ag_tensor_is_resident(t)) return device_grad_info(self, t, line);
    // A tensor living on the CPU must carry no trace of device gradient state, or the numbers
    // reported below would describe only part of it.
    if (t->device_grad || t->device_grad_scale != 0) {
        ag_fail(self, "(): CPU tensor has corrupted CUDA gradient state", line);
    }
    const bool present = !t->grad.empty();
    if (present && t->grad.size() != t->host.count) ag_fail(self, "(): corrupted CPU gradient state", line);
    const double elements = static_cast<double>(t->grad.size());
    // CPU gradients are doubles and are never scaled, so the scale is reported as 1 when one is
    // present and 0 otherwise.
    return info_dict(present, "float64", "cpu", elements, elements * sizeof(double), present ? 1.0 : 0.0, t);
}

Value b_autograd_grad_norm(const char* self, const Value* args, int, int line) {
    const std::vector<GCTensor*> list = ag_parameter_list(self, args[0], line, false);
    // gradient_norm reads only the host vectors, so a device gradient would be left out of the sum
    // without notice. It is refused instead.
    for (const GCTensor* t : list)
        if (t->device_grad) ag_fail(self, "(): CUDA gradient norm is not implemented yet", line);
    return Value::number(gradient_norm(self, list, line));
}

Value b_autograd_clip_grad_norm(const char* self, const Value* args, int, int line) {
    const std::vector<GCTensor*> list = ag_parameter_list(self, args[0], line, false);
    for (const GCTensor* t : list)
        if (t->device_grad) ag_fail(self, "(): CUDA gradient clipping is not implemented yet", line);
    const double max_norm = need_num(self, args[1], 1, line);
    if (!std::isfinite(max_norm) || max_norm <= 0) ag_fail(self, "(): max_norm must be positive", line);
    // The whole norm is computed, with its finiteness checks, before anything is scaled, so a bad
    // entry in a later tensor leaves the earlier ones untouched.
    const double norm = gradient_norm(self, list, line);
    if (norm > max_norm) {
        // All gradients share one factor, which keeps their direction. Entries 3 and 4 have norm
        // 5; with max_norm 2 the factor is 0.4 and they become 1.2 and 1.6, while 5 is returned. A
        // norm equal to max_norm changes nothing.
        const double factor = max_norm / norm;
        for (GCTensor* t : list)
            for (double& x : t->grad) x *= factor;
    }
    return Value::number(norm);
}

Value b_autograd_zero_grad(const char* self, const Value* args, int, int line) {
    const std::vector<GCTensor*> list = ag_parameter_list(self, args[0], line, false);

    // Everything is checked, and the new buffers' bytes summed, before any
    // gradient changes.
    const uint64_t limit = ag_max_external_bytes();
    uint64_t total = 0;
    std::vector<GCTensor*> fresh;
    std::vector<GCTensor*> resident;
    for (GCTensor* t : list) {
        // Tensors that take no gradient are skipped before the leaf test, so a frozen tensor in
        // the list is not an error.
        if (!t->requires_grad) continue;
        if (t->op != TensorOp::leaf) {
            ag_fail(self, "(): parameters must be leaf tensors with requires_grad=true", line);
        }
        if (ag_tensor_is_resident(t)) {
            ag_cuda_require_tensor(self, t, line);
            const float s = t->device_grad_scale;
            if (!std::isfinite(s) || s < 0 || (!t->device_grad && s != 0)) {
                ag_fail(self, "(): corrupted CUDA gradient scale", line);
            }
            if (t->device_grad) ag_cuda_require_f32_allocation(self, t, t->device_grad, "gradient buffer", line);
            resident.push_back(t);
            continue;
        }
        if (t->grad.empty()) {
            const uint64_t need = t->host.count * sizeof(double);
            // total never exceeds limit, so the subtraction cannot wrap. With a limit of 100 and a
            // total of 64, a request for 40 is refused because only 36 remain.
            if (limit - total < need) ag_fail(self, "(): gradient buffers exceed the tensor memory limit", line);
            total += need;
            fresh.push_back(t);
        } else if (t->grad.size() != t->host.count) {
            ag_fail(self, "(): corrupted gradient buffer", line);
        }
    }
    ag_preflight_bytes(total, self, line);
    std::vector<AgCudaAllocationRef> zeros;
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    // The zeroed device buffers are built apart from the tensors, so a failed allocation or fill
    // leaves every old gradient in place.
    for (const GCTensor* t : resident) {
        AgCudaAllocationRef z = ag_cuda_allocate_kind(self, t->host.count, TensorStorage::float32, line);
        if (!driver.fill_f32(z->handle, 0.0f, t->host.count, 0)) ag_cuda_fail(self, line);
        zeros.push_back(std::move(z));
    }
    // The wait comes before any tensor takes its new buffer, so a failure reported here also
    // leaves the old gradients alone.
    if (!zeros.empty() && !driver.synchronize()) ag_cuda_fail(self, line);
    std::size_t made = 0;
    try {
        // made counts only the calls that returned. If the third call throws, made is 2 and the
        // handler takes back the buffers of entries 0 and 1.
        for (; made < fresh.size(); ++made) ag_ensure_grad(fresh[made], self, line);
    } catch (...) {
        for (std::size_t i = 0; i < made; ++i) ag_clear_grad_buffer(fresh[i]);
        throw;
    }
    for (std::size_t i = 0; i < resident.size(); ++i) {
        GCTensor* t = resident[i];
        // zeros was filled in the order of resident, so the same index pairs each tensor with the
        // buffer sized for it. The scale is reset together with the buffer, as the old scale
        // belonged to the old values.
        t->device_grad = std::move(zeros[i]);
        t->device_grad_scale = 0.0f;
        ag_clear_grad_buffer(t);
    }
    // This covers both the buffers made above and those that existed before, which still hold
    // their old values until now.
    for (GCTensor* t : list)
        if (t->requires_grad && !ag_tensor_is_resident(t)) std::fill(t->grad.begin(), t->grad.end(), 0.0);
    return Value::nil();
}

Value b_autograd_detach(const char* self, const Value* args, int, int line) {
    const GCTensor* t = ag_need_tensor(self, args[0], 0, line);
    if (ag_tensor_is_resident(t)) {
        ag_cuda_require_tensor(self, t, line);
        std::vector<uint64_t> shape = t->shape;
        // The copy is a leaf without parents and does not require a gradient, and the source's
        // gradient is not carried over.
        const Value copy = ag_make_cuda_tensor(self, std::move(shape), false, TensorOp::leaf, {}, line, t->host.dtype);
        // Until it is returned the new tensor is held only by this function, so it is rooted
        // against a collection during the copy.
        GCNativeRoot root(copy);
        ag_cuda_copy_all(self, *t->device_data, *copy.as_tensor()->device_data, line);
        return copy;
    }
    // The values pass through a vector of doubles whatever the tensor's dtype, so the size is
    // counted at 8 bytes per element.
    ag_preflight_bytes(t->host.count * sizeof(double), self, line);
    std::vector<uint64_t> shape = t->shape;
    return ag_make_tensor(self, t->host.to_vector(), std::move(shape), false, TensorOp::leaf, {}, line,
                          t->host.dtype);
}

}  // namespace ZevoStd
