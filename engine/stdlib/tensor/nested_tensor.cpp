// The walks shared by the nested-array tensor builtins.

#include "stdlib/tensor/nested_tensor.h"

#include <string>

#include "vm/gc.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

// Holds the recursions under the tensor builtins, each call handling one array level and passing
// level + 1 or a child value down. Flattening and the element-wise walk check the depth at every
// array, while filling and the empty copy do not and depend on dimensions or a value already known
// to be bounded. Except for flattening, which appends to an array supplied by the caller, results
// are assembled in new arrays on the way back up.
void tensor_check_depth(const char* name, int level, int line) {
    if (level >= kNestedTensorMaxDepth) throw JitThrow(std::string(name) + "(): tensor nesting is too deep", line);
}

Value tensor_fill_recursive(const std::vector<std::uint64_t>& dims, std::size_t level, double value) {
    // Empty dims give a bare number. Dims {2, 3} give two separate arrays of three, because each
    // row is built by its own call.
    if (level >= dims.size()) return Value::number(value);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(dims[level]);
    for (std::uint64_t i = 0; i < dims[level]; ++i) out->elements.push_back(tensor_fill_recursive(dims, level + 1, value));
    return Value::object(out);
}

void tensor_flatten_into(const Value& value, Value out, int line, int level) {
    if (value.is_num()) {
        // out is passed by value, yet refers to the caller's array, so appends from every level
        // land there.
        out.as_array()->elements.push_back(value);
        return;
    }
    if (!value.is_arr()) throw JitThrow("tensor_flatten(): tensor leaves must be numbers", line);
    tensor_check_depth("tensor_flatten", level, line);
    for (const Value& e : value.as_array()->elements) tensor_flatten_into(e, out, line, level + 1);
}

Value tensor_elementwise(const char* name, const Value& a, const Value& b, int line, double (*op)(double, double),
                         int level) {
    const bool a_arr = a.is_arr();
    const bool b_arr = b.is_arr();
    if (!a_arr && !b_arr) {
        if (!a.is_num() || !b.is_num()) throw JitThrow(std::string(name) + "(): tensor leaves must be numbers", line);
        return Value::number(op(a.as_num(), b.as_num()));
    }
    tensor_check_depth(name, level, line);
    GCArray* out = GC::allocate<GCArray>();
    if (a_arr && b_arr) {
        const auto& x = a.as_array()->elements;
        const auto& y = b.as_array()->elements;
        // Lengths must match exactly; a length of 1 is not stretched. Broadcasting can still start
        // further down: [[1, 2], [3, 4]] plus [10, 20] pairs [1, 2] with 10 and gives [[11, 12],
        // [23, 24]].
        if (x.size() != y.size()) throw JitThrow(std::string(name) + "(): tensor shapes do not match", line);
        out->elements.reserve(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            out->elements.push_back(tensor_elementwise(name, x[i], y[i], line, op, level + 1));
    } else if (a_arr) {
        const auto& x = a.as_array()->elements;
        out->elements.reserve(x.size());
        for (const Value& e : x) out->elements.push_back(tensor_elementwise(name, e, b, line, op, level + 1));
    } else {
        const auto& y = b.as_array()->elements;
        out->elements.reserve(y.size());
        // a stays the first operand although b is the array, so op need not be commutative.
        for (const Value& e : y) out->elements.push_back(tensor_elementwise(name, a, e, line, op, level + 1));
    }
    return Value::object(out);
}

Value tensor_empty_array_like(const Value& value) {
    GCArray* out = GC::allocate<GCArray>();
    if (value.is_arr()) {
        const auto& elements = value.as_array()->elements;
        out->elements.reserve(elements.size());
        for (const Value& e : elements) out->elements.push_back(tensor_empty_array_like(e));
    }
    return Value::object(out);
}

}  // namespace ZevoStd
