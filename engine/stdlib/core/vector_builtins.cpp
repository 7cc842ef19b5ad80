// Plain arrays as numeric vectors. Elements are read with Value::to_num, so
// strings, booleans and nil count as numbers; results are new arrays.

#include <cmath>

#include "vm/gc.h"
#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/text_math_builtins.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    {"vec_norm", b_vec_norm},     {"vector_norm", b_vec_norm}, {"vec_scale", b_vec_scale},
    {"vector_scale", b_vec_scale}, {"vec_add", b_vec_add},     {"vector_add", b_vec_add},
    {"vec_dot", b_vec_dot},       {"vector_dot", b_vec_dot},
};

}  // namespace

Value b_vec_norm(const Value* args, int argc, int line) {
    need_args("vec_norm", argc, 1, 1, line);
    const GCArray* v = need_arr("vec_norm", args[0], 0, line);
    double sum = 0.0;
    for (Value e : v->elements) {
        double x = e.to_num();
        sum += x * x;
    }
    return Value::number(std::sqrt(sum));
}

Value b_vec_scale(const Value* args, int argc, int line) {
    need_args("vec_scale", argc, 2, 2, line);
    const GCArray* v = need_arr("vec_scale", args[0], 0, line);
    double factor = need_num("vec_scale", args[1], 1, line);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(v->elements.size());
    for (Value e : v->elements) out->elements.push_back(Value::number(e.to_num() * factor));
    return Value::object(out);
}

Value b_vec_add(const Value* args, int argc, int line) {
    need_args("vec_add", argc, 2, 2, line);
    const GCArray* a = need_arr("vec_add", args[0], 0, line);
    const GCArray* b = need_arr("vec_add", args[1], 1, line);
    std::size_t n = a->elements.size() < b->elements.size() ? a->elements.size() : b->elements.size();
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out->elements.push_back(Value::number(a->elements[i].to_num() + b->elements[i].to_num()));
    return Value::object(out);
}

Value b_vec_dot(const Value* args, int argc, int line) {
    need_args("vec_dot", argc, 2, 2, line);
    const GCArray* a = need_arr("vec_dot", args[0], 0, line);
    const GCArray* b = need_arr("vec_dot", args[1], 1, line);
    std::size_t n = a->elements.size() < b->elements.size() ? a->elements.size() : b->elements.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += a->elements[i].to_num() * b->elements[i].to_num();
    return Value::number(sum);
}

std::span<const BuiltinEntry> vector_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
