// Plain arrays as numeric vectors. Elements are read with Value::to_num, so
// strings, booleans and nil count as numbers; results are new arrays.

#include <cmath>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/text_math_builtins.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Each operation is listed twice with the same function and counts, under a short vec_ name and a
// vector_ name. Only the vector_ rows carry a signature and a description. The functions index
// args without looking at argc, so the counts here must match what they read: 1 for the norm, 2
// for the others.
constexpr BuiltinEntry kEntries[] = {
    named<"vec_norm", b_vec_norm, 1, 1>(),
    alias<"vector_norm", "vec_norm", b_vec_norm, 1, 1>("vector_norm(vector)",
        "Returns the Euclidean length of a numeric vector."),
    named<"vec_scale", b_vec_scale, 2, 2>(),
    alias<"vector_scale", "vec_scale", b_vec_scale, 2, 2>("vector_scale(vector, factor)",
        "Multiplies every element of a numeric vector by a factor."),
    named<"vec_add", b_vec_add, 2, 2>(),
    alias<"vector_add", "vec_add", b_vec_add, 2, 2>("vector_add(a, b)",
        "Adds two numeric vectors element by element."),
    named<"vec_dot", b_vec_dot, 2, 2>(),
    alias<"vector_dot", "vec_dot", b_vec_dot, 2, 2>("vector_dot(a, b)",
        "Returns the dot product of two numeric vectors."),
};

}  // namespace

// Square root of the sum of squares: [3, 4] gives 9 + 16 = 25, then 5. An empty array gives 0.
Value b_vec_norm(const char* self, const Value* args, int, int line) {
    const GCArray* v = need_arr(self, args[0], 0, line);
    double sum = 0.0;
    for (Value e : v->elements) {
        double x = e.to_num();
        sum += x * x;
    }
    return Value::number(std::sqrt(sum));
}

Value b_vec_scale(const char* self, const Value* args, int, int line) {
    const GCArray* v = need_arr(self, args[0], 0, line);
    // The factor goes through need_num, while the elements below are converted with to_num.
    double factor = need_num(self, args[1], 1, line);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(v->elements.size());
    for (Value e : v->elements) out->elements.push_back(Value::number(e.to_num() * factor));
    return Value::object(out);
}

// The result has the length of the shorter input and the surplus elements are ignored: [1, 2, 3]
// and [10, 20] give [11, 22]. If either array is empty, so is the result.
Value b_vec_add(const char* self, const Value* args, int, int line) {
    const GCArray* a = need_arr(self, args[0], 0, line);
    const GCArray* b = need_arr(self, args[1], 1, line);
    std::size_t n = a->elements.size() < b->elements.size() ? a->elements.size() : b->elements.size();
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out->elements.push_back(Value::number(a->elements[i].to_num() + b->elements[i].to_num()));
    return Value::object(out);
}

// Lengths are handled as in b_vec_add: [1, 2, 3] and [4, 5] give 4 + 10 = 14. With no common
// elements the sum stays 0.
Value b_vec_dot(const char* self, const Value* args, int, int line) {
    const GCArray* a = need_arr(self, args[0], 0, line);
    const GCArray* b = need_arr(self, args[1], 1, line);
    std::size_t n = a->elements.size() < b->elements.size() ? a->elements.size() : b->elements.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += a->elements[i].to_num() * b->elements[i].to_num();
    return Value::number(sum);
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> vector_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
