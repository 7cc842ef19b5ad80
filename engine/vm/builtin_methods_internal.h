// Shared pieces of the built-in methods: one call's inputs, the argument
// conversions every method uses, and one entry per receiver kind.
#pragma once

#include <cstdint>
#include <string>

#include "vm/builtin_methods_names.h"
#include "vm/objects.h"
#include "vm/value.h"
#include "vm/vm.h"

namespace BuiltinMethods {

struct MethodCall {
    JitVM& vm;
    Value receiver;
    Value* args;
    int argc;
    int line;

    bool has(int i) const noexcept { return argc > i; }
};

// Text of an argument: its display text. A string argument is read in place;
// any other value is rendered into scratch.
inline const std::string& arg_text(Value v, std::string& scratch) {
    if (v.is_str()) return v.as_string()->str;
    scratch = v.to_str();
    return scratch;
}

// Integer of an argument: to_num truncated toward zero, exact past 2^31
// (zevo_position_from_double).
inline std::int64_t arg_int(Value v) noexcept { return zevo_position_from_double(v.to_num()); }

// Each answers whether the name is one of its kind's methods; only then is
// result written.
bool string_method(MethodId id, const MethodCall& call, Value& result);
bool array_method(MethodId id, const MethodCall& call, Value& result);
bool dict_method(MethodId id, const std::string& name, const MethodCall& call, Value& result);

// Sorts the array in place: by the comparator when it is a closure, else by
// the numeric default order. Always terminates with the same elements.
void sort_array(JitVM& vm, GCArray* array, Value comparator, int line);

}  // namespace BuiltinMethods
