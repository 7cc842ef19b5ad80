/*
 * Maps opcode numbers to mnemonics through a table in the list's order, so a name's position is
 * its opcode number.
 */
#include "bytecode/opcodes.h"

namespace {

constexpr const char* kNames[] = {
#define ZEVO_JIT_OP_NAME(name) #name,
    ZEVO_JIT_OPCODES(ZEVO_JIT_OP_NAME)
#undef ZEVO_JIT_OP_NAME
};

static_assert(sizeof(kNames) / sizeof(kNames[0]) == kJitOpCount);

}  // namespace

const char* jit_op_name(std::uint8_t op) noexcept {
    return op < kJitOpCount ? kNames[op] : nullptr;
}

std::string op_to_str(JitOp op) {
    const auto code = static_cast<std::uint8_t>(op);
    if (const char* name = jit_op_name(code)) return name;
    // The first number past the table, 58, gives OP_58.
    return "OP_" + std::to_string(static_cast<unsigned>(code));
}
