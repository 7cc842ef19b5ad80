/*
 * Converts class or token ids from a script value into a flat list of unsigned integers plus a
 * shape. ag_token_ids settles the shape first, from the tensor or by inference over the arrays,
 * then checks the memory budget, reserves, and fills the list. Both routes send each number
 * through checked_id, and a final comparison ties the number of ids to the shape.
 */
#include "stdlib/autograd/tensor_token_ids.h"

#include <cmath>
#include <unordered_set>

#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

uint64_t checked_id(const char* name, double d, uint64_t bound, int line) {
    // With bound 10, 9 passes while 10, -1 and 2.5 fail. A bound of 0 refuses every id. The tests
    // precede the cast, which is undefined for doubles outside the target range.
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= static_cast<double>(bound)) {
        ag_fail(name, "(): token ids must be integers within the vocabulary", line);
    }
    return static_cast<uint64_t>(d);  // whole and in [0, bound); -0 gives 0
}

}  // namespace

void ag_collect_token_ids(const char* name, const Value& v, uint64_t bound, std::vector<uint64_t>& out, int line) {
    if (v.is_num()) {
        out.push_back(checked_id(name, v.as_num(), bound, line));
        return;
    }
    // Other values add no id and raise no error here; ag_token_ids notices a shortfall when it
    // compares the count with the shape.
    if (!v.is_arr()) return;
    for (const Value& e : v.as_array()->elements) ag_collect_token_ids(name, e, bound, out, line);
}

std::vector<uint64_t> ag_token_ids(const char* name, const Value& v, uint64_t bound, std::vector<uint64_t>& shape,
                                   int line) {
    std::vector<uint64_t> ids;
    if (v.is_tensor()) {
        const GCTensor* t = v.as_tensor();
        if (ag_tensor_is_resident(t)) {
            ag_fail(name,
                    "(): CUDA token tensors are not supported yet; pass host-validated CPU ids, which are uploaded "
                    "once as uint32",
                    line);
        }
        if (t->requires_grad) ag_fail(name, "(): token ids cannot require gradients", line);
        shape = t->shape;
        const uint64_t count = ag_numel(name, shape, line);
        // Eight bytes per id, the size of uint64_t. This stays ahead of reserve so that a refusal
        // comes before the allocation.
        ag_preflight_bytes(8 * count, name, line);
        ids.reserve(count);
        for (uint64_t i = 0; i < t->host.count; ++i) ids.push_back(checked_id(name, t->host[i], bound, line));
    } else if (v.is_num() || v.is_arr()) {
        std::unordered_set<const GCArray*> visited;
        // Keep the inference ahead of the collection: ag_collect_token_ids recurses with no depth
        // or cycle check of its own.
        shape = ag_infer_shape_impl(name, v, visited, 0, line);
        const uint64_t count = ag_numel(name, shape, line);
        ag_preflight_bytes(8 * count, name, line);
        ids.reserve(count);
        ag_collect_token_ids(name, v, bound, ids, line);
    } else {
        ag_fail(name, "(): token ids must be a tensor, number, or rectangular numeric array", line);
    }
    if (ids.size() != ag_numel(name, shape, line)) ag_fail(name, "(): token id shape is inconsistent", line);
    return ids;
}

}  // namespace ZevoStd
