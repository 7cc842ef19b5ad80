// Entry points that need nothing of the VM: arithmetic, comparisons, truth,
// printing and the numeric error thrower.
#include "jit/native_runtime.h"

#include <cmath>

#include "vm/error_texts.h"
#include "vm/jit_throw.h"
#include "vm/value.h"
#include "vm/vm.h"

namespace {

// The interpreter's texts for the same operations.
constexpr const char* kTypeMismatch = zevo::errors::ko::TypeMismatch.message;
constexpr const char* kOrderOperands = zevo::errors::en::OrderOperands.message;
// Same entry name as kTypeMismatch but taken from the en table rather than the ko one, so the two
// constants are not interchangeable: subtraction, multiplication and negation report the ko text,
// modulo this one.
constexpr const char* kModOperands = zevo::errors::en::TypeMismatch.message;
constexpr const char* kModByZero = zevo::errors::en::ModuloByZero.message;

inline Value word(std::uint64_t bits) noexcept { return Value::from_bits(bits); }

}  // namespace

// Never returns, which is what lets the operand checks below run straight on to as_num() without
// an else or a return.
extern "C" [[noreturn]] __attribute__((ms_abi)) void zevo_jit_numeric_error(const char* message, int line) { throw JitThrow(message, line); }

// Takes no line, so a failed allocation leaves here as a plain C++ exception; zevo_jit_add_held
// catches it and retries with the line it was given.
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_add(std::uint64_t a, std::uint64_t b) { return (word(a) + word(b)).bits; }

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_binary(std::uint64_t a, std::uint64_t b, int kind, int line) {
    const Value l = word(a), r = word(b);
    switch (kind) {
    case kJitSub:
    case kJitMul:
        if (!l.is_num() || !r.is_num()) zevo_jit_numeric_error(kTypeMismatch, line);
        return Value::number(kind == kJitSub ? l.as_num() - r.as_num() : l.as_num() * r.as_num()).bits;
    case kJitLt:
    case kJitLte:
    case kJitGt:
    case kJitGte: {
        if (!l.is_num() || !r.is_num()) zevo_jit_numeric_error(kOrderOperands, line);
        const double x = l.as_num(), y = r.as_num();
        // A NaN operand makes all four comparisons false, so none may be rewritten as the negation
        // of another: with x NaN, x < y and x >= y are both false.
        const bool holds = kind == kJitLt ? x < y : kind == kJitLte ? x <= y : kind == kJitGt ? x > y : x >= y;
        return Value::boolean(holds).bits;
    }
    case kJitBitAnd: return zevo_checked_bit_binary(JitOp::BIT_AND, l, r, line).bits;
    case kJitBitOr: return zevo_checked_bit_binary(JitOp::BIT_OR, l, r, line).bits;
    case kJitBitXor: return zevo_checked_bit_binary(JitOp::BIT_XOR, l, r, line).bits;
    case kJitShl: return zevo_checked_bit_binary(JitOp::LSHIFT, l, r, line).bits;
    case kJitShr: return zevo_checked_bit_binary(JitOp::RSHIFT, l, r, line).bits;
    // Kinds without a case, such as kJitNeg, end in an error whatever the operands are.
    default:
        zevo_checked_bit_integer(l, "bitwise", line);
        zevo_checked_bit_integer(r, "bitwise", line);
        zevo_jit_numeric_error(zevo::errors::en::InvalidNumeric.message, line);
    }
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_mod(std::uint64_t a, std::uint64_t b, int line) {
    const Value l = word(a), r = word(b);
    if (!l.is_num() || !r.is_num()) zevo_jit_numeric_error(kModOperands, line);
    // Also catches -0.0, which compares equal to 0.0. A NaN divisor passes and reaches fmod.
    if (r.as_num() == 0.0) zevo_jit_numeric_error(kModByZero, line);
    // Whole operands that fit 32 bits, the dividend not negative (sign bit
    // clear, so not -0.0): one integer division gives what fmod gives.
    const double x = l.as_num(), y = std::fabs(r.as_num());
    const std::int32_t xi = zevo_index_from_double(x), yi = zevo_index_from_double(y);
    // Converting back to double rejects fractions: no integer equals 7.5, so 7.5 % 2 goes to fmod
    // and gives 1.5. Dropping the divisor's sign is harmless, as the result follows the dividend:
    // 7 % -3 becomes 7 % 3, which is 1.
    if (static_cast<std::int64_t>(l.bits) >= 0 && xi >= 0 && yi > 0 && static_cast<double>(xi) == x &&
        static_cast<double>(yi) == y)
        return Value::number(static_cast<double>(static_cast<std::uint32_t>(xi) % static_cast<std::uint32_t>(yi))).bits;
    // fmod is exact and keeps the dividend's sign; NaN comes out canonical.
    return Value::number(std::fmod(x, r.as_num())).bits;
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_eq(std::uint64_t a, std::uint64_t b, int negate) {
    // Comparing with negate != 0 flips the answer for any nonzero negate, not just 1.
    return Value::boolean(word(a).eq(word(b)) != (negate != 0)).bits;
}

// Any kind other than kJitBitNot is treated as negation.
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_unary(std::uint64_t a, int kind, int line) {
    const Value v = word(a);
    if (kind == kJitBitNot) return zevo_checked_bit_not(v, line).bits;
    if (!v.is_num()) zevo_jit_numeric_error(kTypeMismatch, line);
    // Unary minus turns 0.0 into -0.0, which 0 - x would not.
    return Value::number(-v.as_num()).bits;
}

ZEVO_JIT_ENTRY int zevo_jit_truthy(std::uint64_t a) { return word(a).truthy() ? 1 : 0; }

ZEVO_JIT_ENTRY void zevo_jit_print(JitVM* vm, Value* regs, const JitInst* in, int newline) {
    // Bounded by the running frame, as the interpreter's print is.
    const std::uint64_t nregs = vm && vm->frame_count != 0 ? vm->frames[vm->frame_count - 1].nregs : 0;
    // With no VM or no frame the bound passed is 0. Otherwise it is the top frame's register
    // count, so regs must belong to that frame.
    zevo_print_registers(regs, in->a, in->aux, nregs, newline != 0);
}
