// The register instruction set: one list feeds the enum, the mnemonic table
// and anything else that needs the names, so they can never drift apart.
//
// The numbers are part of the bytecode file format and of the native
// compiler's dispatch: append-only, never reorder.
#pragma once

#include <cstdint>
#include <string>

// Each row: the name; what the a, b and c fields are to the register
// window; what aux and str hold; whether control may go on to the next
// instruction; and what the instruction may do besides.
//
// Register roles (a, b, c), in numeric order from 0:
//   Read    a register the instruction reads
//   Write   a register it writes (its result)
//   Window  the first of a run of registers: its length is the counted aux,
//           or runs to the frame's top when aux holds no count
//   Catch   a register written by the handler it sets up, not here
//   None    no register (unused, a count, a marker)
// Index roles (aux, str):
//   Const      a constant table index
//   Global     a global name index
//   OptGlobal  a global name index, or any negative number for none
//   Upval      an upvalue index of the enclosing closure
//   Func       a function table index
//   Class      a class table index
//   String     a string table index
//   OptString  a string table index, or -1 for none
//   Jump       the instruction a branch may go to
//   Handler    the instruction a throw inside the try block goes to
//   Count      the number of registers in the Window field's run
//   Pairs      the number of register pairs in the Window field's run
//   Args       the run is the Window field's register and this many more
//   Bool       0 or 1
//   Flag       -1 or 1 (whether a missing global is an error)
//   None       nothing any pass reads as one of the above
// Flow:
//   Next    may go on to the next instruction
//   Leaves  never does: it jumps away, returns, throws or halts
// Effect:
//   Keeps   changes no dictionary, runs no script code and goes on only to
//           the next instruction or its jump target
//   May     may do one of those, or is not worth proving it does not
// R is applied as R(X, name, a, b, c, aux, str, flow, effect).
#define ZEVO_JIT_OPCODE_TABLE(R, X) \
    R(X, LOAD_CONST,    Write,  None,   None,   Const,   None,      Next,   Keeps)\
    R(X, LOAD_NIL,      Write,  None,   None,   None,    None,      Next,   Keeps)\
    R(X, LOAD_BOOL,     Write,  None,   None,   Bool,    None,      Next,   Keeps)\
    R(X, MOVE,          Write,  Read,   None,   None,    None,      Next,   Keeps)\
    R(X, LOAD_GLOBAL,   Write,  None,   None,   Global,  Flag,      Next,   Keeps)\
    R(X, STORE_GLOBAL,  Read,   None,   None,   Global,  None,      Next,   Keeps)\
    R(X, LOAD_UPVAL,    Write,  None,   None,   Upval,   None,      Next,   Keeps)\
    R(X, STORE_UPVAL,   Read,   None,   None,   Upval,   None,      Next,   Keeps)\
    R(X, ADD,           Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, SUB,           Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, MUL,           Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, DIV,           Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, MOD,           Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, BIT_AND,       Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, BIT_OR,        Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, BIT_XOR,       Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, LSHIFT,        Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, RSHIFT,        Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, CMP_EQ,        Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, CMP_NEQ,       Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, CMP_LT,        Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, CMP_LTE,       Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, CMP_GT,        Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, CMP_GTE,       Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, NEG,           Write,  Read,   None,   None,    None,      Next,   Keeps)\
    R(X, BIT_NOT,       Write,  Read,   None,   None,    None,      Next,   Keeps)\
    R(X, LOGICAL_NOT,   Write,  Read,   None,   None,    None,      Next,   Keeps)\
    R(X, JUMP,          None,   None,   None,   Jump,    None,      Leaves, Keeps)\
    R(X, JUMP_IF_FALSE, Read,   None,   None,   Jump,    None,      Next,   Keeps)\
    R(X, JUMP_IF_TRUE,  Read,   None,   None,   Jump,    None,      Next,   Keeps)\
    R(X, CALL_FUNC,     Write,  Read,   Window, Count,   OptString, Next,   May)  \
    R(X, CALL_BUILTIN,  Write,  Window, None,   Count,   String,    Next,   May)  \
    R(X, METHOD_CALL,   Write,  Window, None,   Args,    String,    Next,   May)  \
    R(X, SUPER_CALL,    Write,  Window, None,   Count,   String,    Next,   May)  \
    R(X, RETURN_VAL,    Read,   None,   None,   None,    None,      Leaves, May)  \
    R(X, RETURN_NONE,   None,   None,   None,   None,    None,      Leaves, May)  \
    R(X, MAKE_ARRAY,    Write,  Window, None,   Count,   None,      Next,   Keeps)\
    R(X, MAKE_DICT,     Write,  Window, None,   Pairs,   None,      Next,   Keeps)\
    R(X, INDEX_GET,     Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, INDEX_SET,     Read,   Read,   Read,   None,    None,      Next,   May)  \
    R(X, DOT_GET,       Write,  Read,   None,   None,    String,    Next,   Keeps)\
    R(X, DOT_SET,       Read,   Read,   None,   None,    String,    Next,   May)  \
    R(X, OP_IN,         Write,  Read,   Read,   None,    None,      Next,   Keeps)\
    R(X, NEW_INSTANCE,  Write,  Window, None,   Count,   String,    Next,   May)  \
    R(X, DEF_FUNC,      None,   None,   None,   Func,    OptGlobal, Next,   May)  \
    R(X, MAKE_LAMBDA,   Write,  None,   None,   Func,    None,      Next,   May)  \
    R(X, DEF_CLASS,     None,   None,   None,   Class,   Global,    Next,   May)  \
    R(X, TRY_BEGIN,     Catch,  None,   None,   Handler, None,      Next,   May)  \
    R(X, TRY_END,       None,   None,   None,   None,    None,      Next,   May)  \
    R(X, OP_THROW,      Read,   None,   None,   None,    None,      Leaves, May)  \
    R(X, FOREACH_NEXT,  Write,  Read,   Read,   Jump,    None,      Next,   Keeps)\
    R(X, DICT_KEYS,     Write,  Read,   None,   None,    None,      Next,   Keeps)\
    R(X, PRINT,         Window, None,   None,   Count,   None,      Next,   Keeps)\
    R(X, PRINT_NO_NL,   Window, None,   None,   Count,   None,      Next,   Keeps)\
    R(X, USE_LIB,       None,   None,   None,   None,    String,    Next,   May)  \
    R(X, HALT,          None,   None,   None,   None,    None,      Leaves, May)  \
    R(X, NOP,           None,   None,   None,   None,    None,      Next,   Keeps)\
    R(X, CLOSE_UPVALS,  Window, None,   None,   None,    None,      Next,   Keeps)

#define ZEVO_JIT_OPCODE_NAME_ONLY(X, name, a, b, c, aux, str, flow, effect) X(name)
#define ZEVO_JIT_OPCODE_ROW(X, name, a, b, c, aux, str, flow, effect) X(name, a, b, c, aux, str, flow, effect)
// X(name) in numeric order.
#define ZEVO_JIT_OPCODES(X) ZEVO_JIT_OPCODE_TABLE(ZEVO_JIT_OPCODE_NAME_ONLY, X)
// X(name, a, b, c, aux, str, flow, effect) in numeric order.
#define ZEVO_JIT_OPCODE_ROWS(X) ZEVO_JIT_OPCODE_TABLE(ZEVO_JIT_OPCODE_ROW, X)

enum class JitOp : std::uint8_t {
#define ZEVO_JIT_OP_ENUM(name) name,
    ZEVO_JIT_OPCODES(ZEVO_JIT_OP_ENUM)
#undef ZEVO_JIT_OP_ENUM
};

// What one of an instruction's a, b and c fields is to the register window.
enum class OperandRole : std::uint8_t { None, Read, Write, Window, Catch };

// What an instruction's aux or str holds.
enum class IndexRole : std::uint8_t {
    None, Const, Global, OptGlobal, Upval, Func, Class, String, OptString,
    Jump, Handler, Count, Pairs, Args, Bool, Flag,
};

struct OpOperands {
    OperandRole a, b, c;
    IndexRole aux, str;
};

inline constexpr OpOperands kJitOpOperands[] = {
#define ZEVO_JIT_OP_OPERANDS(name, a, b, c, aux, str, flow, effect) \
    {OperandRole::a, OperandRole::b, OperandRole::c, IndexRole::aux, IndexRole::str},
    ZEVO_JIT_OPCODE_ROWS(ZEVO_JIT_OP_OPERANDS)
#undef ZEVO_JIT_OP_OPERANDS
};

// Whether control may go on to the next instruction.
enum class OpFlow : std::uint8_t { Next, Leaves };

inline constexpr OpFlow kJitOpFlows[] = {
#define ZEVO_JIT_OP_FLOW(name, a, b, c, aux, str, flow, effect) OpFlow::flow,
    ZEVO_JIT_OPCODE_ROWS(ZEVO_JIT_OP_FLOW)
#undef ZEVO_JIT_OP_FLOW
};

// What an instruction may do besides its registers.
enum class OpEffect : std::uint8_t { Keeps, May };

inline constexpr OpEffect kJitOpEffects[] = {
#define ZEVO_JIT_OP_EFFECT(name, a, b, c, aux, str, flow, effect) OpEffect::effect,
    ZEVO_JIT_OPCODE_ROWS(ZEVO_JIT_OP_EFFECT)
#undef ZEVO_JIT_OP_EFFECT
};

// What the passes that read the table rely on: only a is ever a result; a
// counted aux belongs to the one Window field; str holds no count or
// target; what keeps to its straight line sets up no handler and leaves
// only by its branch.
constexpr bool jit_op_row_sound(OpOperands o, OpFlow flow, OpEffect effect) noexcept {
    const int windows = (o.a == OperandRole::Window) + (o.b == OperandRole::Window) + (o.c == OperandRole::Window);
    const bool counted = o.aux == IndexRole::Count || o.aux == IndexRole::Pairs || o.aux == IndexRole::Args;
    const bool str_ok = o.str == IndexRole::None || o.str == IndexRole::Global || o.str == IndexRole::OptGlobal ||
                        o.str == IndexRole::String || o.str == IndexRole::OptString || o.str == IndexRole::Flag;
    const bool straight = o.aux != IndexRole::Handler && (flow == OpFlow::Next || o.aux == IndexRole::Jump);
    return o.b != OperandRole::Write && o.c != OperandRole::Write && windows <= 1 && (!counted || windows == 1) &&
           str_ok && (effect == OpEffect::May || straight);
}

#define ZEVO_JIT_OP_ROW_CHECK(name, a, b, c, aux, str, flow, effect)                                        \
    static_assert(jit_op_row_sound({OperandRole::a, OperandRole::b, OperandRole::c, IndexRole::aux,      \
                                    IndexRole::str},                                                     \
                                   OpFlow::flow, OpEffect::effect),                                      \
                  #name);
ZEVO_JIT_OPCODE_ROWS(ZEVO_JIT_OP_ROW_CHECK)
#undef ZEVO_JIT_OP_ROW_CHECK

// The operand roles of a valid opcode.
constexpr const OpOperands& jit_op_operands(JitOp op) noexcept { return kJitOpOperands[static_cast<int>(op)]; }

// Whether a valid opcode changes no dictionary, runs no script code and
// goes on only to the next instruction or its jump target.
constexpr bool jit_op_keeps_dicts(JitOp op) noexcept {
    return kJitOpEffects[static_cast<int>(op)] == OpEffect::Keeps;
}

// Whether a valid opcode may go on to the next instruction.
constexpr bool jit_op_falls_through(JitOp op) noexcept { return kJitOpFlows[static_cast<int>(op)] == OpFlow::Next; }

// Whether a valid opcode's aux is a branch target.
constexpr bool jit_op_branches(JitOp op) noexcept { return jit_op_operands(op).aux == IndexRole::Jump; }

// The registers an instruction's Read fields name, in a, b, c order (the
// runs behind Window fields: jit_op_counted_run). Returns the count written
// to out.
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

// The registers a Window field and its counted aux name: the first, and how
// many (none when aux holds no count or the count is not positive).
struct RegisterRun {
    std::uint32_t first = 0;
    std::int64_t count = 0;
};

template <class Inst>
constexpr RegisterRun jit_op_counted_run(const Inst& in) noexcept {
    const OpOperands& o = jit_op_operands(in.opcode());
    const std::uint32_t first = o.a == OperandRole::Window ? in.a : o.b == OperandRole::Window ? in.b : in.c;
    const std::int64_t n = in.aux;
    switch (o.aux) {
    case IndexRole::Count: return {first, n};
    case IndexRole::Pairs: return {first, 2 * n};
    case IndexRole::Args: return {first, (n > 0 ? n : 0) + 1};
    default: return {};
    }
}

// Number of opcodes; every value at or above it is no opcode.
inline constexpr int kJitOpCount = 0
#define ZEVO_JIT_OP_COUNT(name) +1
    ZEVO_JIT_OPCODES(ZEVO_JIT_OP_COUNT)
#undef ZEVO_JIT_OP_COUNT
    ;

static_assert(kJitOpCount == 58);
static_assert(sizeof(kJitOpOperands) / sizeof(kJitOpOperands[0]) == kJitOpCount);
static_assert(sizeof(kJitOpEffects) / sizeof(kJitOpEffects[0]) == kJitOpCount);
static_assert(sizeof(kJitOpFlows) / sizeof(kJitOpFlows[0]) == kJitOpCount);
static_assert(static_cast<int>(JitOp::HALT) == 55 && static_cast<int>(JitOp::NOP) == 56);
// The last opcode of the version 2 and 3 bytecode files; CLOSE_UPVALS came
// with version 4.
inline constexpr int kJitLastV3Op = 56;

// The mnemonic of an opcode number, or null when the number is no opcode.
const char* jit_op_name(std::uint8_t op) noexcept;

// The mnemonic for 0..57, otherwise "OP_" and the decimal low byte. This is
// the text that `JitVM::op_to_str` returns.
std::string op_to_str(JitOp op);
