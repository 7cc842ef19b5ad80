// Built-in methods of strings, arrays and dictionaries, member calls on
// standard-module objects, and closures called from instance fields and
// dictionary entries as if they were methods.

#include "vm/gc.h"
#include "vm/builtin_methods_internal.h"
#include "vm/vm.h"

bool JitVM::dispatch_builtin_method(Value receiver, const std::string& name, Value* args, int argc,
                                    int line, Value& result) {
    // Instances are the common receiver of a method call and have no built-in
    // methods: one kind test sends them (and everything else that is not a
    // string, array or dictionary) straight back.
    if (!receiver.is_obj()) return false;
    const GCObject* obj = receiver.as_obj();
    if (!obj || static_cast<std::uint32_t>(obj->kind) > GC_DICT) return false;

    using namespace BuiltinMethods;
    const MethodId id = lookup_method(name);
    const MethodCall call{*this, receiver, args, argc, line};
    switch (obj->kind) {
    case GC_STRING: return id != MethodId::None && string_method(id, call, result);
    case GC_ARRAY: return id != MethodId::None && array_method(id, call, result);
    default: return dict_method(id, name, call, result);
    }
}

bool JitVM::dispatch_instance_callable_field(Value receiver, const std::string& name, Value* args,
                                             int argc, int line, Value& result) {
    if (!receiver.is_instance()) return false;
    const GCInstance* inst = receiver.as_instance();
    const auto cls = classes.find(inst->type_name());
    if (cls == classes.end()) return false;
    const auto& slots = cls->second.field_index;
    const auto slot = slots.find(name);
    if (slot == slots.end() || slot->second < 0 || static_cast<std::uint64_t>(slot->second) >= inst->fields.size)
        return false;
    const Value field = inst->fields[static_cast<std::uint64_t>(slot->second)];
    if (!field.is_closure()) return false;
    result = call_callable_from_args(field, args, argc, line);
    return true;
}

bool JitVM::dispatch_dict_callable_field(Value receiver, const std::string& name, Value* args, int argc,
                                         int line, Value& result) {
    if (!receiver.is_dict()) return false;
    const auto& entries = receiver.as_dict()->entries;
    const auto it = entries.find(name);
    if (it == entries.end() || !it->second.is_closure()) return false;
    result = call_callable_from_args(it->second, args, argc, line);
    return true;
}
