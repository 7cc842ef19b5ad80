// Built-in methods of dictionaries, including standard-module objects: a
// member that the module maps to a registry builtin comes first, then the
// dictionary methods, then a closure stored under the method's name.

#include <string>

#include "vm/gc.h"
#include "stdlib/core/registry.h"
#include "vm/builtin_methods_internal.h"

namespace BuiltinMethods {
namespace {

// A module object's member call, when the module maps the member to a
// registry builtin; the module object itself is not passed.
bool module_member(GCDict* dict, const std::string& name, const MethodCall& call, Value& result) {
    static const std::string kModuleKey = "__module";
    const auto it = dict->entries.find(kModuleKey);
    if (it == dict->entries.end() || !it->second.is_str()) return false;
    const std::string flat = JitVM::module_builtin_name(it->second.as_string()->str, name);
    if (flat.empty()) return false;
    Value out = Value::nil();
    if (!ZevoStd::try_dispatch(flat, call.args, call.argc, call.line, out)) return false;
    result = out;
    return true;
}

}  // namespace

bool dict_method(MethodId id, const std::string& name, const MethodCall& call, Value& result) {
    GCDict* dict = call.receiver.as_dict();
    if (module_member(dict, name, call, result)) return true;
    auto& entries = dict->entries;
    switch (id) {
    case MethodId::Len:
        result = Value::number(static_cast<double>(entries.size()));
        return true;
    case MethodId::Keys:
    case MethodId::Values: {
        GCArray* out = GC::allocate<GCArray>();
        out->elements.reserve(entries.size());
        // Allocating the key strings cannot collect, so `out` needs no root.
        for (const auto& [key, value] : entries)
            out->elements.push_back(id == MethodId::Keys ? Value::string(key) : value);
        result = Value::object(out);
        return true;
    }
    case MethodId::Contains: {
        std::string scratch;
        result = Value::boolean(entries.count(call.has(0) ? arg_text(call.args[0], scratch) : scratch) != 0);
        return true;
    }
    case MethodId::Delete: {
        std::string scratch;
        result = Value::boolean(call.has(0) && entries.erase(arg_text(call.args[0], scratch)) != 0);
        return true;
    }
    default:
        return call.vm.dispatch_dict_callable_field(call.receiver, name, call.args, call.argc, call.line, result);
    }
}

}  // namespace BuiltinMethods
