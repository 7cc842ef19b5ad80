// Sums, means, minimum and maximum of number arrays, and de-duplication.

#include <string>

#include "vm/gc.h"
#include "stdlib/collections/collection_builtins.h"
#include "stdlib/collections/value_set.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

// Returns a reference into the caller's array, not a copy, so it holds only while that array lives
// and is not resized.
const ArrayElements& numbers_of(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    return need_arr(name, args[0], 0, line)->elements;
}

[[noreturn]] void not_a_number(const char* name, Value v, int line) {
    throw JitThrow(std::string(name) + "(): array value must be a number, got " + zevo_message_value(v), line);
}

// Checks each element just before adding it, from left to right, so the error names the first
// value that is not a number. An empty array gives 0.
double sum_of(const char* name, const ArrayElements& e, int line) {
    double sum = 0;
    for (Value v : e) {
        if (!v.is_num()) not_a_number(name, v, line);
        sum += v.as_num();
    }
    return sum;
}

// Keeps the first element unless a later one is strictly beyond it, so a
// NaN only wins when it comes first.
template <bool kMin>
Value extreme_of(const char* name, const Value* args, int argc, int line) {
    const auto& e = numbers_of(name, args, argc, line);
    if (e.empty()) return Value::nil();
    // The loop starts at index 1, so the first element needs its own check before it is read as a
    // number.
    if (!e[0].is_num()) not_a_number(name, e[0], line);
    double best = e[0].as_num();
    for (std::size_t i = 1; i < e.size(); ++i) {
        if (!e[i].is_num()) not_a_number(name, e[i], line);
        double x = e[i].as_num();
        // A comparison with NaN is false, so the minimum of [3, NaN, 1] is 1, but [NaN, 1] gives
        // NaN.
        if (kMin ? x < best : x > best) best = x;
    }
    return Value::number(best);
}

}  // namespace

Value b_array_sum(const char* self, const Value* args, int argc, int line) {
    return Value::number(sum_of(self, numbers_of(self, args, argc, line), line));
}

Value b_array_avg(const char* self, const Value* args, int argc, int line) {
    const auto& e = numbers_of(self, args, argc, line);
    // Without this an empty array would divide 0 by 0 and give NaN.
    if (e.empty()) return Value::nil();
    return Value::number(sum_of(self, e, line) / static_cast<double>(e.size()));
}

Value b_array_min(const char* self, const Value* args, int argc, int line) { return extreme_of<true>(self, args, argc, line); }
Value b_array_max(const char* self, const Value* args, int argc, int line) { return extreme_of<false>(self, args, argc, line); }

// Ignores the argument count; the entry list sets it to exactly one. The set remembers what has
// been seen, while the new array keeps the order, and the input stays unchanged.
Value b_array_unique(const char* self, const Value* args, int, int line) {
    const auto& e = need_arr(self, args[0], 0, line)->elements;
    GCArray* out = GC::allocate<GCArray>();
    ValueSet seen;
    append_unique(out, seen, e);
    return Value::object(out);
}

}  // namespace ZevoStd
