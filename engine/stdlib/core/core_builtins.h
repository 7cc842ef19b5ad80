#pragma once
// Printing, input, conversions, type and system queries: the most basic
// builtins. Each follows the BuiltinFn signature (see registry.h).

#include "vm/value.h"

namespace ZevoStd {

// print_builtins.cpp
Value b_print(const Value* args, int argc, int line);
Value b_print_n(const Value* args, int argc, int line);
Value b_input(const Value* args, int argc, int line);
Value b_silent(const char* self, const Value* args, int argc, int line);

// conversion_builtins.cpp
Value b_to_int(const char* self, const Value* args, int argc, int line);
Value b_to_float(const char* self, const Value* args, int argc, int line);
Value b_to_str(const char* self, const Value* args, int argc, int line);
Value b_to_bool(const char* self, const Value* args, int argc, int line);
Value b_Error(const char* self, const Value* args, int argc, int line);

// type_builtins.cpp
// "number", "string", "array", "dict", "function", "instance", "tensor",
// "bool", "nil", or "object" for anything else.
const char* value_type_word(Value v) noexcept;
Value b_type(const char* self, const Value* args, int argc, int line);

// system_builtins.cpp
Value b_is_windows(const char* self, const Value* args, int argc, int line);
Value b_os_name(const char* self, const Value* args, int argc, int line);
Value b_clock(const Value* args, int argc, int line);
Value b_timestamp(const Value* args, int argc, int line);

}  // namespace ZevoStd
