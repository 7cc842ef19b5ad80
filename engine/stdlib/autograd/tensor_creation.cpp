/*
 * Turns numbers, nested arrays and existing tensors into new tensors. Script data passes through
 * ag_infer_shape_impl, which validates it, then ag_flatten_data, and ends in ag_make_tensor, which
 * packs the doubles into the target dtype. Host construction follows a fixed order: check the size
 * against the memory limits, allocate the object, charge its bytes, then fill it, with the charge
 * given back if filling throws. Resident tensors are cloned on the device instead. Graph links are
 * recorded only for results that need gradients.
 */
#include "stdlib/autograd/tensor_creation.h"

#include <cmath>
#include <string>

#include "vm/gc.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

// Runs on the doubles before they are packed, while an overflow of the narrower dtype can still be
// seen and reported. The finite test comes first, so an infinity is reported as non-finite and not
// as an overflow.
void ag_validate_dtype_values(const char* name, const std::vector<double>& values, TensorDType dtype, int line) {
    const TensorDTypeInfo& info = tensor_dtype_info(dtype);
    const double max = info.max_finite;
    for (double v : values) {
        if (!std::isfinite(v)) ag_fail(name, "(): tensor data must remain finite", line);
        if (std::fabs(v) > max) ag_fail(name, std::string("(): value overflows ") + info.name, line);
    }
}

void ag_record_graph(GCTensor* tensor, bool requires_grad, TensorOp op, std::vector<GCTensor*>&& parents) {
    // Without this return, a result that needs no gradient would keep its inputs reachable through
    // parents.
    if (!requires_grad || op == TensorOp::leaf) return;
    tensor->op = op;
    tensor->parent_versions.reserve(parents.size());
    // A null parent gets version 0 so that both vectors stay index-aligned;
    // ag_validate_saved_versions compares them entry by entry. The loop must run before parents is
    // moved from.
    for (const GCTensor* p : parents) tensor->parent_versions.push_back(p ? p->version : 0);
    tensor->parents = std::move(parents);
}

// Both rvalue vectors are consumed on success. Shape, value and limit checks all run before the
// object is allocated, so a rejected input creates no tensor.
Value ag_make_tensor(const char* name, std::vector<double>&& values, std::vector<uint64_t>&& shape,
                     bool requires_grad, TensorOp op, std::vector<GCTensor*>&& parents, int line, TensorDType dtype) {
    if (ag_numel(name, shape, line) != values.size()) ag_fail(name, "(): internal tensor shape mismatch", line);
    ag_validate_dtype_values(name, values, dtype, line);
    const uint64_t n = static_cast<uint64_t>(values.size()) * tensor_dtype_size(dtype);
    ag_preflight_bytes(n, name, line);
    GCTensor* t = GC::allocate<GCTensor>();
    ag_reserve_bytes(t, n, name, line);
    try {
        t->host.assign(values, dtype);
        // The swap frees the buffer at once, where clear() would keep its capacity. For 1000
        // elements that is 8000 bytes no longer held beside the packed copy.
        std::vector<double>().swap(values);
        t->shape = std::move(shape);
        t->requires_grad = requires_grad;
        ag_record_graph(t, requires_grad, op, std::move(parents));
    } catch (...) {
        // Left to the collector, owning and charging nothing.
        t->host.clear_and_release();
        t->shape.clear();
        t->parents.clear();
        t->parent_versions.clear();
        ag_release_bytes(t, n);
        throw;
    }
    return Value::object(t);
}

// Works from the inside out: for [[1, 2], [3, 4]] each row returns {2}, the rows agree, and the
// outer length is put in front to give {2, 2}. A plain number returns {}, the shape of a scalar.
std::vector<uint64_t> ag_infer_shape_impl(const char* name, const Value& v,
                                          std::unordered_set<const GCArray*>& visited, int depth, int line) {
    if (v.is_num()) {
        if (!std::isfinite(v.as_num())) ag_fail(name, "(): tensor data must contain finite numbers", line);
        return {};
    }
    if (!v.is_arr()) ag_fail(name, "(): tensor data must be a number or rectangular numeric array", line);
    const GCArray* array = v.as_array();
    // The outermost array has depth 0, so depth 7 is the eighth nested array and the last one
    // allowed. Numbers one level deeper have already returned above.
    if (depth > 7) ag_fail(name, "(): tensor rank exceeds 8", line);
    if (array->elements.empty()) ag_fail(name, "(): empty tensor dimensions are not supported", line);
    // visited holds just the arrays on the current path from the root, so finding one again means
    // it contains itself. This also stops the recursion on cyclic data.
    if (!visited.insert(array).second) ag_fail(name, "(): cyclic arrays cannot be converted to tensors", line);
    std::vector<uint64_t> inner = ag_infer_shape_impl(name, array->elements[0], visited, depth + 1, line);
    for (std::size_t i = 1; i < array->elements.size(); ++i) {
        if (ag_infer_shape_impl(name, array->elements[i], visited, depth + 1, line) != inner) {
            visited.erase(array);
            ag_fail(name, "(): ragged arrays cannot be converted to tensors", line);
        }
    }
    // Removed again, so one array may appear side by side ([a, a]).
    visited.erase(array);
    std::vector<uint64_t> shape;
    shape.reserve(inner.size() + 1);
    shape.push_back(array->elements.size());
    shape.insert(shape.end(), inner.begin(), inner.end());
    return shape;
}

// Expects data that ag_infer_shape_impl has accepted, since it has no cycle check of its own.
// Other kinds of value are skipped silently; the count comparison in ag_tensor_from_value would
// notice them.
void ag_flatten_data(const Value& v, std::vector<double>& out) {
    if (v.is_num()) {
        out.push_back(v.as_num());
        return;
    }
    if (!v.is_arr()) return;
    for (const Value& e : v.as_array()->elements) ag_flatten_data(e, out);
}

Value ag_tensor_from_value(const char* name, const Value& v, bool requires_grad, int line, TensorDType dtype,
                           bool keep_dtype) {
    if (v.is_tensor()) {
        const GCTensor* source = v.as_tensor();
        // Has to be settled before the byte count below and before the resident clone, which
        // refuses a dtype other than the source's.
        if (keep_dtype) dtype = source->host.dtype;
        // A resident source is copied on the device, never through the host.
        if (ag_tensor_is_resident(source)) return ag_clone_tensor_value(name, source, requires_grad, dtype, line);
        const uint64_t n = source->host.count * tensor_dtype_size(dtype);
        ag_preflight_bytes(n, name, line);
        GCTensor* t = GC::allocate<GCTensor>();
        ag_reserve_bytes(t, n, name, line);
        try {
            // Repacked without a range check: out-of-range values become
            // infinities of the narrower type.
            t->host.assign(source->host.to_vector(), dtype);
            t->shape = source->shape;
            t->requires_grad = requires_grad;
        } catch (...) {
            t->host.clear_and_release();
            t->shape.clear();
            ag_release_bytes(t, n);
            throw;
        }
        return Value::object(t);
    }
    std::unordered_set<const GCArray*> visited;
    std::vector<uint64_t> shape = ag_infer_shape_impl(name, v, visited, 0, line);
    const uint64_t count = ag_numel(name, shape, line);
    // The flattened values are doubles whatever the target dtype, so the limit is checked at 8
    // bytes each before reserve() allocates them.
    ag_preflight_bytes(count * sizeof(double), name, line);
    std::vector<double> values;
    values.reserve(count);
    ag_flatten_data(v, values);
    if (values.size() != count) ag_fail(name, "(): invalid tensor data", line);
    return ag_make_tensor(name, std::move(values), std::move(shape), requires_grad, TensorOp::leaf, {}, line, dtype);
}

// An existing tensor is returned as the same object with its own dtype, so the dtype argument
// affects only numbers and arrays. Those become leaves that need no gradient.
Value ag_coerce_tensor(const char* name, const Value& v, int line, TensorDType dtype) {
    if (v.is_tensor()) return v;
    if (v.is_num() || v.is_arr()) return ag_tensor_from_value(name, v, false, line, dtype, false);
    ag_fail(name, "(): operands must be tensors, numbers, or numeric arrays", line);
}

// Passes leaf and no parents, so the copy has no link to the source's graph. Unlike the tensor
// path of ag_tensor_from_value, the host path goes through ag_make_tensor and therefore fails on
// values that do not fit dtype.
Value ag_clone_tensor_value(const char* name, const GCTensor* source, bool requires_grad, TensorDType dtype,
                            int line) {
    if (ag_tensor_is_resident(source)) {
        ag_cuda_require_tensor(name, source, line);
        if (dtype != source->host.dtype) {
            ag_fail(name, "(): resident CUDA clone requires the source dtype; use cast() for a storage conversion",
                    line);
        }
        std::vector<uint64_t> shape = source->shape;
        Value copy = ag_make_cuda_tensor(name, std::move(shape), requires_grad, TensorOp::leaf, {}, line, dtype);
        if (!ZevoCudaDriver::instance().copy_storage(source->device_data->handle, 0,
                                                     copy.as_tensor()->device_data->handle, 0, source->host.count)) {
            ag_cuda_fail(name, line);
        }
        return copy;
    }
    // The host buffer may be out of date, and copying it then would produce old values without
    // notice.
    if (!source->host.host_valid) ag_fail(name, "(): source tensor host data is stale", line);
    std::vector<uint64_t> shape = source->shape;
    return ag_make_tensor(name, source->host.to_vector(), std::move(shape), requires_grad, TensorOp::leaf, {}, line,
                          dtype);
}

}  // namespace ZevoStd
