// The register instruction set: one list feeds the enum, the mnemonic table
// and anything else that needs the names, so they can never drift apart.
//
// The numbers are part of the bytecode file format and of the native
// compiler's dispatch: append-only, never reorder.
#pragma once

#include <cstdint>
#include <string>

// X(name) in numeric order, starting at 0.
#define ZEVO_JIT_OPCODES(X) \
    X(LOAD_CONST)           \
    X(LOAD_NIL)             \
    X(LOAD_BOOL)            \
    X(MOVE)                 \
    X(LOAD_GLOBAL)          \
    X(STORE_GLOBAL)         \
    X(LOAD_UPVAL)           \
    X(STORE_UPVAL)          \
    X(ADD)                  \
    X(SUB)                  \
    X(MUL)                  \
    X(DIV)                  \
    X(MOD)                  \
    X(BIT_AND)              \
    X(BIT_OR)               \
    X(BIT_XOR)              \
    X(LSHIFT)               \
    X(RSHIFT)               \
    X(CMP_EQ)               \
    X(CMP_NEQ)              \
    X(CMP_LT)               \
    X(CMP_LTE)              \
    X(CMP_GT)               \
    X(CMP_GTE)              \
    X(NEG)                  \
    X(BIT_NOT)              \
    X(LOGICAL_NOT)          \
    X(JUMP)                 \
    X(JUMP_IF_FALSE)        \
    X(JUMP_IF_TRUE)         \
    X(CALL_FUNC)            \
    X(CALL_BUILTIN)         \
    X(METHOD_CALL)          \
    X(SUPER_CALL)           \
    X(RETURN_VAL)           \
    X(RETURN_NONE)          \
    X(MAKE_ARRAY)           \
    X(MAKE_DICT)            \
    X(INDEX_GET)            \
    X(INDEX_SET)            \
    X(DOT_GET)              \
    X(DOT_SET)              \
    X(OP_IN)                \
    X(NEW_INSTANCE)         \
    X(DEF_FUNC)             \
    X(MAKE_LAMBDA)          \
    X(DEF_CLASS)            \
    X(TRY_BEGIN)            \
    X(TRY_END)              \
    X(OP_THROW)             \
    X(FOREACH_NEXT)         \
    X(DICT_KEYS)            \
    X(PRINT)                \
    X(PRINT_NO_NL)          \
    X(USE_LIB)              \
    X(HALT)                 \
    X(NOP)                  \
    X(CLOSE_UPVALS)

enum class JitOp : std::uint8_t {
#define ZEVO_JIT_OP_ENUM(name) name,
    ZEVO_JIT_OPCODES(ZEVO_JIT_OP_ENUM)
#undef ZEVO_JIT_OP_ENUM
};

// Number of opcodes; every value at or above it is no opcode.
inline constexpr int kJitOpCount = 0
#define ZEVO_JIT_OP_COUNT(name) +1
    ZEVO_JIT_OPCODES(ZEVO_JIT_OP_COUNT)
#undef ZEVO_JIT_OP_COUNT
    ;

static_assert(kJitOpCount == 58);
static_assert(static_cast<int>(JitOp::HALT) == 55 && static_cast<int>(JitOp::NOP) == 56);
// The last opcode of the version 2 and 3 bytecode files; CLOSE_UPVALS came
// with version 4.
inline constexpr int kJitLastV3Op = 56;

// The mnemonic of an opcode number, or null when the number is no opcode.
const char* jit_op_name(std::uint8_t op) noexcept;

// The mnemonic for 0..57, otherwise "OP_" and the decimal low byte. This is
// the text that `JitVM::op_to_str` returns.
std::string op_to_str(JitOp op);
