// Nested-array tensors: shapes, construction, flattening, transpose, the
// matrix product and element-wise arithmetic. Every result is new at every
// nesting level.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/tensor/nested_tensor.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The most values (arrays and leaves together) a built tensor may hold, so a
// huge shape is a script error instead of an uncatchable allocation failure.
constexpr std::uint64_t kMaxBuiltValues = 16777216;

// The dimensions of a shape argument, each read with Value::to_num. A
// dimension past the value bound is kept as bound + 1: it can only matter
// when the count below refuses the shape anyway.
std::vector<std::uint64_t> read_shape(const char* name, const Value& shape, int line) {
    const GCArray* dims = need_arr(name, shape, 0, line);
    std::vector<std::uint64_t> out;
    out.reserve(dims->elements.size());
    for (const Value& e : dims->elements) {
        const double d = e.to_num();
        if (!(d >= 0.0) || !std::isfinite(d) || std::floor(d) != d) {
            throw JitThrow(std::string(name) + "(): shape dimensions must be non-negative integers", line);
        }
        out.push_back(d > static_cast<double>(kMaxBuiltValues) ? kMaxBuiltValues + 1 : static_cast<std::uint64_t>(d));
    }
    if (out.size() > static_cast<std::size_t>(kNestedTensorMaxDepth)) {
        throw JitThrow(std::string(name) + "(): tensor nesting is too deep", line);
    }
    // One outer array, then per level as many arrays (or, last, leaves) as
    // the product of the dimensions so far. Each product stays at most
    // bound * (bound + 1), far inside 64 bits.
    std::uint64_t total = 1;
    std::uint64_t level_count = 1;
    for (std::uint64_t d : out) {
        level_count *= d;
        total += level_count;
        if (level_count > kMaxBuiltValues || total > kMaxBuiltValues) {
            throw JitThrow(std::string(name) + "(): shape is too large", line);
        }
        if (level_count == 0) break;
    }
    return out;
}

Value b_tensor_shape(const char* self, const Value* args, int, int line) {
    if (!args[0].is_arr()) throw JitThrow(std::string(self) + "(): tensor must be an array", line);
    GCArray* out = GC::allocate<GCArray>();
    Value v = args[0];
    for (int level = 0; v.is_arr(); ++level) {
        tensor_check_depth(self, level, line);
        const auto& elements = v.as_array()->elements;
        out->elements.push_back(Value::number(static_cast<double>(elements.size())));
        if (elements.empty()) break;
        v = elements[0];
    }
    return Value::object(out);
}

Value b_tensor_zeros(const char* self, const Value* args, int, int line) {
    const std::vector<std::uint64_t> dims = read_shape(self, args[0], line);
    return tensor_fill_recursive(dims, 0, 0.0);
}

Value b_tensor_fill(const char* self, const Value* args, int, int line) {
    const double value = need_num(self, args[1], 1, line);
    const std::vector<std::uint64_t> dims = read_shape(self, args[0], line);
    return tensor_fill_recursive(dims, 0, value);
}

Value b_tensor_flatten(const char*, const Value* args, int, int line) {
    GCArray* out = GC::allocate<GCArray>();
    tensor_flatten_into(args[0], Value::object(out), line);
    return Value::object(out);
}

Value b_tensor_transpose(const char* self, const Value* args, int, int line) {
    const auto& rows = need_arr(self, args[0], 0, line)->elements;
    GCArray* out = GC::allocate<GCArray>();
    if (rows.empty()) return Value::object(out);
    const std::size_t columns = need_arr(self, rows[0], 0, line)->elements.size();
    if (columns == 0) return Value::object(out);
    // Every row is checked before any column is built.
    for (const Value& row : rows) {
        if (need_arr(self, row, 0, line)->elements.size() != columns) {
            throw JitThrow(std::string(self) + "(): rows must have equal length", line);
        }
    }
    out->elements.reserve(columns);
    for (std::size_t j = 0; j < columns; ++j) {
        GCArray* column = GC::allocate<GCArray>();
        column->elements.reserve(rows.size());
        for (const Value& row : rows) column->elements.push_back(row.as_array()->elements[j]);
        out->elements.push_back(Value::object(column));
    }
    return Value::object(out);
}

// Row by row: each row of b is read once per row of a and added into the
// whole result row, so every sum still runs over the inner index in order.
Value b_tensor_matmul(const char* self, const Value* args, int, int line) {
    const auto& a = need_arr(self, args[0], 0, line)->elements;
    const auto& b = need_arr(self, args[1], 1, line)->elements;
    GCArray* out = GC::allocate<GCArray>();
    if (a.empty() || b.empty()) return Value::object(out);
    const std::size_t inner = need_arr(self, a[0], 0, line)->elements.size();
    const std::size_t columns = need_arr(self, b[0], 1, line)->elements.size();
    if (b.size() != inner) throw JitThrow(std::string(self) + "(): inner dimensions do not match", line);
    // The first row of a always has the inner length, so checking b's rows
    // here fails exactly where the first result row would.
    if (columns > 0) {
        for (const Value& row : b) {
            if (need_arr(self, row, 1, line)->elements.size() != columns) {
                throw JitThrow(std::string(self) + "(): right rows must have equal length", line);
            }
        }
    }
    std::vector<double> sums(columns);
    out->elements.reserve(a.size());
    for (const Value& a_row : a) {
        const auto& left = need_arr(self, a_row, 0, line)->elements;
        if (left.size() != inner) throw JitThrow(std::string(self) + "(): left rows must have equal length", line);
        GCArray* result = GC::allocate<GCArray>();
        if (columns > 0) {
            std::fill(sums.begin(), sums.end(), 0.0);
            for (std::size_t k = 0; k < inner; ++k) {
                const double x = left[k].to_num();
                const Value* right = b[k].as_array()->elements.data();
                for (std::size_t j = 0; j < columns; ++j) sums[j] += x * right[j].to_num();
            }
            result->elements.reserve(columns);
            for (double s : sums) result->elements.push_back(Value::number(s));
        }
        out->elements.push_back(Value::object(result));
    }
    return Value::object(out);
}

double add(double x, double y) { return x + y; }
double mul(double x, double y) { return x * y; }

Value b_tensor_add(const char* self, const Value* args, int, int line) {
    return tensor_elementwise(self, args[0], args[1], line, add);
}

Value b_tensor_mul(const char* self, const Value* args, int, int line) {
    return tensor_elementwise(self, args[0], args[1], line, mul);
}

constexpr BuiltinEntry kEntries[] = {
    named<"tensor_shape", b_tensor_shape, 1, 1>("tensor_shape(tensor)",
        "Returns the dimensions of a nested-array tensor."),
    named<"tensor_zeros", b_tensor_zeros, 1, 1>("tensor_zeros(shape)",
        "Creates a nested-array tensor of zeros."),
    named<"tensor_fill", b_tensor_fill, 2, 2>("tensor_fill(shape, value)",
        "Creates a nested-array tensor filled with one value."),
    named<"tensor_flatten", b_tensor_flatten, 1, 1>("tensor_flatten(tensor)",
        "Returns the numeric tensor leaves as one flat array."),
    named<"tensor_transpose", b_tensor_transpose, 1, 1>("tensor_transpose(matrix)",
        "Swaps the rows and columns of a nested-array matrix."),
    named<"tensor_matmul", b_tensor_matmul, 2, 2>("tensor_matmul(a, b)",
        "Multiplies two nested-array matrices."),
    named<"tensor_add", b_tensor_add, 2, 2>("tensor_add(a, b)",
        "Adds two nested-array tensors element by element."),
    named<"tensor_mul", b_tensor_mul, 2, 2>("tensor_mul(a, b)",
        "Multiplies two nested-array tensors element by element."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nested_tensor_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
