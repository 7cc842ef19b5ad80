/*
 * Calls generated code and rewraps the raw word it returns as a Value.
 */
#include "jit/native_entry.h"

Value jit_enter_native(JitNativeEntry entry, JitVM* vm, Value* regs, const Value* consts) {
    return Value::from_bits(entry(vm, regs, consts));
}
