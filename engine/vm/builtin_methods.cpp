// Built-in methods of strings, arrays and dictionaries, and member calls on
// standard-module objects.

#include "vm/vm.h"

bool JitVM::dispatch_builtin_method(Value, const std::string&, Value*, int, int, Value&) {
    return false;
}

bool JitVM::dispatch_instance_callable_field(Value, const std::string&, Value*, int, int, Value&) {
    return false;
}

bool JitVM::dispatch_dict_callable_field(Value, const std::string&, Value*, int, int, Value&) {
    return false;
}
