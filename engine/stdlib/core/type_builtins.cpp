// type: the type word of a value.

#include "stdlib/core/checkers.h"
#include "stdlib/core/core_builtins.h"
#include "stdlib/core/named_entry.h"
#include "vm/objects.h"

namespace ZevoStd {

// Numbers, booleans and nil are answered first, so obj_kind is asked only about what is left. A
// kind without a case of its own reads as "object". The result is a string literal, so callers
// need not copy or free it.
const char* value_type_word(Value v) noexcept {
    if (v.is_num()) return "number";
    if (v.is_bool()) return "bool";
    if (v.is_nil()) return "nil";
    switch (v.obj_kind()) {
        case GC_STRING: return "string";
        case GC_ARRAY: return "array";
        case GC_DICT: return "dict";
        case GC_CLOSURE: return "function";
        case GC_INSTANCE: return "instance";
        case GC_TENSOR: return "tensor";
        default: return "object";
    }
}

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"type", b_type>("type(value)",
        "Returns the runtime type name."),
};

}  // namespace

Value b_type(const char* self, const Value* args, int argc, int line) {
    // Exactly one argument is required, and the check must come before args[0] is read.
    need_args(self, argc, 1, 1, line);
    return Value(value_type_word(args[0]));
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> type_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
