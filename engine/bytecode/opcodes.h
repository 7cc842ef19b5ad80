// The register instruction set: one list feeds the enum, the mnemonic table
// and anything else that needs the names, so they can never drift apart.
//
// The numbers are part of the bytecode file format and of the native
// compiler's dispatch: append-only, never reorder.
#pragma once

#include <cstdint>
#include <string>

// Each row: the name, then what the a, b and c fields are to the register
// window, in numeric order from 0:
//   Read    a register the instruction reads
//   Write   a register it writes (its result)
//   Window  the first of a run of registers whose length is not in the
//           field (aux, the frame's top): see jit_op_window_reads
//   Catch   a register written by the handler it sets up, not here
//   None    no register (unused, a count, a marker)
// Constant, global, function and string indexes and jump targets live in
// aux and str and are not listed. R is applied as R(X, name, a, b, c).
#define ZEVO_JIT_OPCODE_TABLE(R, X) \
    R(X, LOAD_CONST,    Write,  None,   None)   \
    R(X, LOAD_NIL,      Write,  None,   None)   \
    R(X, LOAD_BOOL,     Write,  None,   None)   \
    R(X, MOVE,          Write,  Read,   None)   \
    R(X, LOAD_GLOBAL,   Write,  None,   None)   \
    R(X, STORE_GLOBAL,  Read,   None,   None)   \
    R(X, LOAD_UPVAL,    Write,  None,   None)   \
    R(X, STORE_UPVAL,   Read,   None,   None)   \
    R(X, ADD,           Write,  Read,   Read)   \
    R(X, SUB,           Write,  Read,   Read)   \
    R(X, MUL,           Write,  Read,   Read)   \
    R(X, DIV,           Write,  Read,   Read)   \
    R(X, MOD,           Write,  Read,   Read)   \
    R(X, BIT_AND,       Write,  Read,   Read)   \
    R(X, BIT_OR,        Write,  Read,   Read)   \
    R(X, BIT_XOR,       Write,  Read,   Read)   \
    R(X, LSHIFT,        Write,  Read,   Read)   \
    R(X, RSHIFT,        Write,  Read,   Read)   \
    R(X, CMP_EQ,        Write,  Read,   Read)   \
    R(X, CMP_NEQ,       Write,  Read,   Read)   \
    R(X, CMP_LT,        Write,  Read,   Read)   \
    R(X, CMP_LTE,       Write,  Read,   Read)   \
    R(X, CMP_GT,        Write,  Read,   Read)   \
    R(X, CMP_GTE,       Write,  Read,   Read)   \
    R(X, NEG,           Write,  Read,   None)   \
    R(X, BIT_NOT,       Write,  Read,   None)   \
    R(X, LOGICAL_NOT,   Write,  Read,   None)   \
    R(X, JUMP,          None,   None,   None)   \
    R(X, JUMP_IF_FALSE, Read,   None,   None)   \
    R(X, JUMP_IF_TRUE,  Read,   None,   None)   \
    R(X, CALL_FUNC,     Write,  Read,   Window) \
    R(X, CALL_BUILTIN,  Write,  Window, None)   \
    R(X, METHOD_CALL,   Write,  Window, None)   \
    R(X, SUPER_CALL,    Write,  Window, None)   \
    R(X, RETURN_VAL,    Read,   None,   None)   \
    R(X, RETURN_NONE,   None,   None,   None)   \
    R(X, MAKE_ARRAY,    Write,  Window, None)   \
    R(X, MAKE_DICT,     Write,  Window, None)   \
    R(X, INDEX_GET,     Write,  Read,   Read)   \
    R(X, INDEX_SET,     Read,   Read,   Read)   \
    R(X, DOT_GET,       Write,  Read,   None)   \
    R(X, DOT_SET,       Read,   Read,   None)   \
    R(X, OP_IN,         Write,  Read,   Read)   \
    R(X, NEW_INSTANCE,  Write,  Window, None)   \
    R(X, DEF_FUNC,      None,   None,   None)   \
    R(X, MAKE_LAMBDA,   Write,  None,   None)   \
    R(X, DEF_CLASS,     None,   None,   None)   \
    R(X, TRY_BEGIN,     Catch,  None,   None)   \
    R(X, TRY_END,       None,   None,   None)   \
    R(X, OP_THROW,      Read,   None,   None)   \
    R(X, FOREACH_NEXT,  Write,  Read,   Read)   \
    R(X, DICT_KEYS,     Write,  Read,   None)   \
    R(X, PRINT,         Window, None,   None)   \
    R(X, PRINT_NO_NL,   Window, None,   None)   \
    R(X, USE_LIB,       None,   None,   None)   \
    R(X, HALT,          None,   None,   None)   \
    R(X, NOP,           None,   None,   None)   \
    R(X, CLOSE_UPVALS,  Window, None,   None)

#define ZEVO_JIT_OPCODE_NAME_ONLY(X, name, a, b, c) X(name)
#define ZEVO_JIT_OPCODE_ROW(X, name, a, b, c) X(name, a, b, c)
// X(name) in numeric order.
#define ZEVO_JIT_OPCODES(X) ZEVO_JIT_OPCODE_TABLE(ZEVO_JIT_OPCODE_NAME_ONLY, X)
// X(name, a, b, c) in numeric order.
#define ZEVO_JIT_OPCODE_ROWS(X) ZEVO_JIT_OPCODE_TABLE(ZEVO_JIT_OPCODE_ROW, X)

enum class JitOp : std::uint8_t {
#define ZEVO_JIT_OP_ENUM(name) name,
    ZEVO_JIT_OPCODES(ZEVO_JIT_OP_ENUM)
#undef ZEVO_JIT_OP_ENUM
};

// What one of an instruction's a, b and c fields is to the register window.
enum class OperandRole : std::uint8_t { None, Read, Write, Window, Catch };

struct OpOperands {
    OperandRole a, b, c;
};

inline constexpr OpOperands kJitOpOperands[] = {
#define ZEVO_JIT_OP_OPERANDS(name, a, b, c) {OperandRole::a, OperandRole::b, OperandRole::c},
    ZEVO_JIT_OPCODE_ROWS(ZEVO_JIT_OP_OPERANDS)
#undef ZEVO_JIT_OP_OPERANDS
};

// Only a is ever a result; the passes that take it from here rely on that.
#define ZEVO_JIT_OP_RESULT_IN_A(name, a, b, c) \
    static_assert(OperandRole::b != OperandRole::Write && OperandRole::c != OperandRole::Write, #name);
ZEVO_JIT_OPCODE_ROWS(ZEVO_JIT_OP_RESULT_IN_A)
#undef ZEVO_JIT_OP_RESULT_IN_A

// The operand roles of a valid opcode.
constexpr const OpOperands& jit_op_operands(JitOp op) noexcept { return kJitOpOperands[static_cast<int>(op)]; }

// The registers an instruction's Read fields name, in a, b, c order; the
// runs behind Window fields are each pass's own special case. Returns the
// count written to out.
template <class Inst>
constexpr int jit_op_field_reads(const Inst& in, std::uint16_t (&out)[3]) noexcept {
    const OpOperands& o = jit_op_operands(in.opcode());
    int n = 0;
    if (o.a == OperandRole::Read) out[n++] = in.a;
    if (o.b == OperandRole::Read) out[n++] = in.b;
    if (o.c == OperandRole::Read) out[n++] = in.c;
    return n;
}

// The register an instruction's result goes to, or -1.
template <class Inst>
constexpr int jit_op_field_write(const Inst& in) noexcept {
    return jit_op_operands(in.opcode()).a == OperandRole::Write ? in.a : -1;
}

// Number of opcodes; every value at or above it is no opcode.
inline constexpr int kJitOpCount = 0
#define ZEVO_JIT_OP_COUNT(name) +1
    ZEVO_JIT_OPCODES(ZEVO_JIT_OP_COUNT)
#undef ZEVO_JIT_OP_COUNT
    ;

static_assert(kJitOpCount == 58);
static_assert(sizeof(kJitOpOperands) / sizeof(kJitOpOperands[0]) == kJitOpCount);
static_assert(static_cast<int>(JitOp::HALT) == 55 && static_cast<int>(JitOp::NOP) == 56);
// The last opcode of the version 2 and 3 bytecode files; CLOSE_UPVALS came
// with version 4.
inline constexpr int kJitLastV3Op = 56;

// The mnemonic of an opcode number, or null when the number is no opcode.
const char* jit_op_name(std::uint8_t op) noexcept;

// The mnemonic for 0..57, otherwise "OP_" and the decimal low byte. This is
// the text that `JitVM::op_to_str` returns.
std::string op_to_str(JitOp op);
