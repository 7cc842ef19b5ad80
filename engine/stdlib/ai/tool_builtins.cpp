// Agent tool builtins without a policy: building, checking, describing,
// listing and running tool specs. `tool name {...}` in a script is a call
// of tool_call.

#include <string>

#include "vm/gc.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The entries are copied into a new dict, so the caller's dict keeps its own members. The name is
// stored after the copy and therefore wins over a "name" already in args.
Value b_tool_spec(const char* self, const Value* args, int, int line) {
    std::string name = need_str(self, args[0], 0, line);
    if (!args[1].is_dict()) throw JitThrow(std::string(self) + "(): arg 2 must be a dict", line);
    GCDict* spec = GC::allocate<GCDict>();
    spec->entries = args[1].as_dict()->entries;
    spec->entries["name"] = Value::string(std::move(name));
    const Value out = Value::object(spec);
    std::string error;
    if (!tool_validate_spec(out, &error)) throw JitThrow(std::string(self) + "(): invalid spec: " + error, line);
    return out;
}

Value b_tool_validate(const char*, const Value* args, int, int) {
    return Value::boolean(tool_validate_spec(args[0], nullptr));
}

// Only the dict type is checked here, because as_dict needs it. run_tool_spec validates the
// members itself and, called without a policy, puts no guard on the URLs.
Value b_tool_call(const char* self, const Value* args, int, int line) {
    if (!args[0].is_dict()) throw JitThrow(std::string(self) + "(): expected dict", line);
    return run_tool_spec(args[0].as_dict(), line);
}

// These are the names tool_validate_spec and tool_schema_for accept, so a new tool has to be added
// in all three places.
Value b_tool_list(const char*, const Value*, int, int) {
    GCArray* names = GC::allocate<GCArray>();
    for (const char* name : {"http_get", "http_request", "shell"}) names->elements.push_back(Value::string(name));
    return Value::object(names);
}

Value b_tool_schema(const char* self, const Value* args, int, int line) {
    return tool_schema_for(need_str_ref(self, args[0], 0, line), line);
}

// The handlers index args without looking at a count, so the two numbers of an entry must match
// what its handler reads: 2, 2 for tool_spec, which uses args[0] and args[1].
constexpr BuiltinEntry kEntries[] = {
    named<"tool_spec", b_tool_spec, 2, 2>("tool_spec(name, args)",
        "Builds a validated agent tool spec."),
    named<"tool_validate", b_tool_validate, 1, 1>("tool_validate(spec)",
        "Checks whether a value is a valid agent tool spec."),
    named<"tool_call", b_tool_call, 1, 1>("tool_call(spec)",
        "Runs an agent tool spec without a policy."),
    alias<"tool", "tool_call", b_tool_call, 1, 1>("tool(spec)",
        "Alias for tool_call."),
    named<"tool_list", b_tool_list, 0, 0>("tool_list()",
        "Returns the built-in tool names."),
    named<"tool_schema", b_tool_schema, 1, 1>("tool_schema(name)",
        "Returns the LLM tool descriptor of a built-in tool."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> tool_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
