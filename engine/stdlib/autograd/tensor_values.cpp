/*
 * Provides the error path, tensor argument check, shape text and array conversion that the tensor
 * builtins share. Errors are thrown as JitThrow with the script line. Both ag_nested_value
 * overloads forward to one recursive template, which walks the shape by depth and the elements
 * through a shared position.
 */
#include "stdlib/autograd/tensor_values.h"

#include "vm/gc.h"
#include "stdlib/core/core_builtins.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Depth is bounded by the rank (at most 8), so recursion is shallow.
template <class Source>
Value nested(const Source& source, const std::vector<uint64_t>& shape, std::size_t depth, uint64_t& position) {
    // position is a reference shared by the whole recursion, so it runs on across rows. For shape
    // [2,3] from 0, the first row takes elements 0 to 2, the second 3 to 5, and position ends at
    // 6.
    if (depth == shape.size()) return Value::number(source[position++]);
    // Held only by this local while the recursive calls allocate further arrays, so the code
    // depends on allocation not starting a collection.
    GCArray* out = GC::allocate<GCArray>();
    const uint64_t n = shape[depth];
    out->elements.reserve(n);
    for (uint64_t i = 0; i < n; ++i) out->elements.push_back(nested(source, shape, depth + 1, position));
    return Value::object(out);
}

}  // namespace

void ag_fail(std::string_view name, std::string_view text, int line) {
    std::string message(name);
    message += text;
    throw JitThrow(std::move(message), line);
}

GCTensor* ag_need_tensor(const char* name, const Value& v, int index, int line) {
    if (v.is_tensor()) return v.as_tensor();
    std::string message = name;
    message += "(): arg ";
    message += std::to_string(index + 1);
    message += " must be a tensor, got ";
    message += value_type_word(v);
    throw JitThrow(std::move(message), line);
}

std::string ag_shape_text(const std::vector<uint64_t>& shape) {
    std::string out = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(shape[i]);
    }
    out += ']';
    return out;
}

Value ag_nested_value(const TensorBuffer& source, const std::vector<uint64_t>& shape, std::size_t depth,
                      uint64_t& position) {
    return nested(source, shape, depth, position);
}

Value ag_nested_value(const std::vector<double>& source, const std::vector<uint64_t>& shape, std::size_t depth,
                      uint64_t& position) {
    return nested(source, shape, depth, position);
}

}  // namespace ZevoStd
