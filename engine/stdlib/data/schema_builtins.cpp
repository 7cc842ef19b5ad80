// schema_validate, schema_errors and schema_to_json_schema.

#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/schema.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Exposes schema checking and conversion to scripts. Both checking functions run the same
// validator with "$" as the root path and a fresh error list; one reports only whether that list
// is empty, the other returns its messages as an array. Conversion is separate and can throw.
Value b_schema_validate(const char*, const Value* args, int, int) {
    std::vector<std::string> errors;
    schema_validate_into(args[0], args[1], "$", errors);
    return Value::boolean(errors.empty());
}

Value b_schema_errors(const char*, const Value* args, int, int) {
    std::vector<std::string> errors;
    schema_validate_into(args[0], args[1], "$", errors);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(errors.size());
    for (std::string& e : errors) out->elements.push_back(Value::string(std::move(e)));
    return Value::object(out);
}

Value b_schema_to_json_schema(const char* self, const Value* args, int argc, int line) {
    // Rejects other kinds here, so the message carries the name the script called.
    if (!args[0].is_str() && !args[0].is_dict()) {
        throw JitThrow(std::string(self) + "(): schema must be a type string or dict", line);
    }
    // Strict is the default; only a falsy second argument turns it off. argc is tested first
    // because args[1] may be absent.
    bool strict = argc < 2 || args[1].truthy();
    return schema_to_json_schema_value(args[0], strict, line);
}

constexpr BuiltinEntry kEntries[] = {
    named<"schema_validate", b_schema_validate, 2, 2>("schema_validate(value, schema)",
        "Checks whether a value matches a Zevo schema."),
    named<"schema_errors", b_schema_errors, 2, 2>("schema_errors(value, schema)",
        "Returns the schema violations of a value as messages."),
    named<"schema_to_json_schema", b_schema_to_json_schema, 1, 2>("schema_to_json_schema(schema, [strict])",
        "Converts a Zevo schema to a JSON Schema document."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> schema_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
