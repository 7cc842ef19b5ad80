// Runtime entry points of generated code. Native code inlines only the fast
// cases (numbers, cached field slots) and calls these, by absolute address,
// for everything else; their results and messages are the interpreter's, so
// a program prints the same with and without --jit.
//
// All take and return Value words as plain 64-bit integers in the Win64
// convention. Those that take the VM hold a script error in it (native code
// tests the flag after the call and returns); the rest raise it as
// JitThrow, and the _held forms that native code calls hold it likewise.
#pragma once

#include <cstdint>

#include "bytecode/chunk.h"

class JitVM;

#define ZEVO_JIT_ENTRY extern "C" __attribute__((ms_abi))

// Operation kinds of the checked binary and unary entry points.
enum JitNumericKind : int {
    kJitNeg = 0,
    kJitSub = 1,
    kJitMul = 2,
    kJitLt = 3,  // the ordered comparisons are their opcode minus 17
    kJitLte = 4,
    kJitGt = 5,
    kJitGte = 6,
    kJitBitAnd = 7,
    kJitBitOr = 8,
    kJitBitXor = 9,
    kJitShl = 10,
    kJitShr = 11,
    kJitBitNot = 12,
};

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_load_global_inst(JitVM* vm, const JitInst* in);
ZEVO_JIT_ENTRY void zevo_jit_store_global(JitVM* vm, int index, std::uint64_t value);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_add(std::uint64_t a, std::uint64_t b);
// The same; a failed allocation is tried once more after a collection, then
// held as the out-of-memory error at line.
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_add_held(std::uint64_t a, std::uint64_t b, int line, JitVM* vm);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_binary(std::uint64_t a, std::uint64_t b, int kind, int line);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_mod(std::uint64_t a, std::uint64_t b, int line);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_eq(std::uint64_t a, std::uint64_t b, int negate);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_unary(std::uint64_t a, int kind, int line);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_binary_held(std::uint64_t a, std::uint64_t b, int kind, int line,
                                                          JitVM* vm);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_mod_held(std::uint64_t a, std::uint64_t b, int line, JitVM* vm);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_unary_held(std::uint64_t a, int kind, int line, JitVM* vm);
ZEVO_JIT_ENTRY int zevo_jit_truthy(std::uint64_t a);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_dot_get(JitVM* vm, Value* regs, const JitInst* in);
ZEVO_JIT_ENTRY void zevo_jit_dot_set(JitVM* vm, Value* regs, const JitInst* in);
// The same for a field site of native code that learns at run time: `site`
// (the instruction's copy owned by the code) keeps the last instance's
// class and slot, which the code tests before it calls here again.
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_dot_get_site(JitVM* vm, Value* regs, JitInst* site);
ZEVO_JIT_ENTRY void zevo_jit_dot_set_site(JitVM* vm, Value* regs, JitInst* site);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_make_lambda(JitVM* vm, Value* regs, const JitInst* in);
ZEVO_JIT_ENTRY void zevo_jit_print(JitVM* vm, Value* regs, const JitInst* in, int newline);
// A new instance of cls whose fields are exactly the arguments.
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_construct_exact2(JitClassInfo* cls, std::uint64_t f0, std::uint64_t f1);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_construct_exact3(JitClassInfo* cls, std::uint64_t f0, std::uint64_t f1,
                                                       std::uint64_t f2);
// A new instance of cls with its defaults, the first fields overwritten.
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_construct_plain2(JitVM* vm, JitClassInfo* cls, std::uint64_t f0,
                                                       std::uint64_t f1);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_construct_plain3(JitVM* vm, JitClassInfo* cls, std::uint64_t f0,
                                                       std::uint64_t f1, std::uint64_t f2);
// The calls and class definitions of native code (jit/native_calls.cpp).
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_call(JitVM* vm, Value* regs, JitInst* in);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_method_call(JitVM* vm, Value* regs, JitInst* in);
ZEVO_JIT_ENTRY void zevo_jit_def_class(JitVM* vm, Value* regs, JitInst* in);
ZEVO_JIT_ENTRY std::uint64_t zevo_jit_materialize_scalar_record(JitVM* vm, Value* regs, JitInst* in);
// Closes the open upvalues of the window at stack index `base` and above,
// which an inline call is popping.
ZEVO_JIT_ENTRY void zevo_jit_close_window(JitVM* vm, std::uint64_t base);
// CLOSE_UPVALS: closes the open upvalues at register `from` of the running
// window and above (a block whose captured variables end).
ZEVO_JIT_ENTRY void zevo_jit_close_upvalues(JitVM* vm, Value* from);
extern "C" [[noreturn]] __attribute__((ms_abi)) void zevo_jit_numeric_error(const char* message, int line);
// The slow half of a native loop's safepoint: its countdown ran out.
ZEVO_JIT_ENTRY void zevo_jit_safepoint(JitVM* vm);
