/*
 * Flattens a script value into a list of tensor pointers and checks that list. ag_parameter_list
 * chains the collection and the duplicate check, while ag_validate_parameter stands apart and
 * tests one tensor, so a returned list may still hold tensors that are not trainable leaves.
 */
#include "stdlib/autograd/tensor_parameters.h"

#include <unordered_set>

#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/objects.h"

namespace ZevoStd {

void ag_collect_parameters(const char* name, const Value& v, std::vector<GCTensor*>& out, int line) {
    if (v.is_tensor()) {
        out.push_back(v.as_tensor());
        return;
    }
    if (!v.is_arr()) ag_fail(name, "(): parameters must be a tensor or array", line);
    const GCArray* array = v.as_array();
    // Counts the entries already in out, because this function appends to whatever the caller
    // collected before.
    out.reserve(out.size() + array->elements.size());
    for (const Value& e : array->elements) {
        // Nested arrays are refused as well. Tensors ahead of the bad element are already in out
        // when this throws.
        if (!e.is_tensor()) ag_fail(name, "(): parameter arrays must contain tensors", line);
        out.push_back(e.as_tensor());
    }
}

void ag_require_unique_parameters(const char* name, const std::vector<GCTensor*>& list, int line,
                                  bool require_non_empty) {
    if (require_non_empty && list.empty()) ag_fail(name, "(): parameter list must not be empty", line);
    std::unordered_set<const GCTensor*> seen;
    seen.reserve(list.size());
    // Compares identity, not contents: [a, a] fails at the second entry, while two separate
    // tensors with equal elements pass.
    for (const GCTensor* t : list)
        if (!seen.insert(t).second) ag_fail(name, "(): parameter list contains a duplicate tensor", line);
}

void ag_validate_parameter(const char* name, const GCTensor* tensor, int line) {
    if (tensor->op != TensorOp::leaf || !tensor->requires_grad) {
        ag_fail(name, "(): optimizers require leaf tensors with requires_grad=true", line);
    }
}

std::vector<GCTensor*> ag_parameter_list(const char* name, const Value& v, int line, bool require_non_empty) {
    std::vector<GCTensor*> list;
    ag_collect_parameters(name, v, list, line);
    ag_require_unique_parameters(name, list, line, require_non_empty);
    return list;
}

}  // namespace ZevoStd
