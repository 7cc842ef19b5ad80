// Agent tool builtins without a policy: building, checking, describing,
// listing and running tool specs. `tool name {...}` in a script is a call
// of tool_call.

#include <string>

#include "vm/gc.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

Value b_tool_spec(const Value* args, int argc, int line) {
    need_args("tool_spec", argc, 2, 2, line);
    std::string name = need_str("tool_spec", args[0], 0, line);
    if (!args[1].is_dict()) throw JitThrow("tool_spec(): arg 2 must be a dict", line);
    GCDict* spec = GC::allocate<GCDict>();
    spec->entries = args[1].as_dict()->entries;
    spec->entries["name"] = Value::string(std::move(name));
    const Value out = Value::object(spec);
    std::string error;
    if (!tool_validate_spec(out, &error)) throw JitThrow("tool_spec(): invalid spec: " + error, line);
    return out;
}

Value b_tool_validate(const Value* args, int argc, int line) {
    need_args("tool_validate", argc, 1, 1, line);
    return Value::boolean(tool_validate_spec(args[0], nullptr));
}

Value b_tool_call(const Value* args, int argc, int line) {
    need_args("tool_call", argc, 1, 1, line);
    if (!args[0].is_dict()) throw JitThrow("tool_call(): expected dict", line);
    return run_tool_spec(args[0].as_dict(), line);
}

Value b_tool_list(const Value*, int argc, int line) {
    need_args("tool_list", argc, 0, 0, line);
    GCArray* names = GC::allocate<GCArray>();
    for (const char* name : {"http_get", "http_request", "shell"}) names->elements.push_back(Value::string(name));
    return Value::object(names);
}

Value b_tool_schema(const Value* args, int argc, int line) {
    need_args("tool_schema", argc, 1, 1, line);
    return tool_schema_for(need_str_ref("tool_schema", args[0], 0, line), line);
}

constexpr BuiltinEntry kEntries[] = {
    {"tool_spec", b_tool_spec},     {"tool_validate", b_tool_validate}, {"tool_call", b_tool_call},
    {"tool", b_tool_call},          {"tool_list", b_tool_list},         {"tool_schema", b_tool_schema},
};

}  // namespace

std::span<const BuiltinEntry> tool_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
