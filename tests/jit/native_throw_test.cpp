// A script error raised by a runtime entry point two native frames deep
// unwinds through both frames, by their registered tables, to the C++
// caller, which finds its callee-saved registers as it left them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bytecode/chunk.h"
#include "jit/code_block.h"
#include "jit/native_compiler.h"
#include "jit/native_entry.h"
#include "vm/jit_throw.h"

namespace {

bool g_throw = true;

extern "C" __attribute__((ms_abi)) std::uint64_t zevo_test_throwing_entry(JitVM*, Value* regs, const Value*) {
    if (g_throw) throw JitThrow("boom", 7);
    return regs[0].bits;
}

// A native function that passes its own three arguments on to `target` and
// returns its result: the standard prologue, the call, the common tail.
CodeBlock forwarder(const void* target) {
    const JitChunk chunk;
    NativeCompiler c(chunk, 0, 0, 0, 0, false);
    c.emit_prologue();
    c.emitter.mov_rr(1, 13);  // rcx = vm
    c.emitter.mov_rr(2, 3);   // rdx = window
    c.emitter.mov_rr(8, 12);  // r8 = constants
    c.emitter.mov_ri64(0, reinterpret_cast<std::uint64_t>(target));
    c.emitter.emit8(0xFF);  // call rax
    c.emitter.emit8(0xD0);
    for (std::uint8_t b : {0x48, 0x83, 0xC4, 0x30, 0x41, 0x5D, 0x41, 0x5C, 0x5B, 0xC3}) c.emitter.emit8(b);
    return CodeBlock::from_bytes(c.code, native_unwind_spec());
}

JitNativeEntry entry_of(const CodeBlock& b) {
    return reinterpret_cast<JitNativeEntry>(const_cast<std::uint8_t*>(b.base()));
}

struct NativeRun {
    JitNativeEntry entry;
    Value* window;
    bool caught = false;
    std::uint64_t result = 0;
};

void run_native(void* arg) {
    NativeRun* run = static_cast<NativeRun*>(arg);
    try {
        run->result = jit_enter_native(run->entry, nullptr, run->window, nullptr).bits;
    } catch (const JitThrow& e) {
        run->caught = e.message == "boom" && e.line == 7;
    }
}

}  // namespace

// zevo_test_probe(fn, arg): loads known words into rbx, rbp and r12-r15,
// calls fn(arg) and returns a bit mask of those registers that came back
// changed (bit 0 rbx, 1 rbp, 2 r12 ... 5 r15).
extern "C" std::uint32_t zevo_test_probe(void (*fn)(void*), void* arg);
asm(R"(
    .text
    .p2align 4
    .globl zevo_test_probe
    .hidden zevo_test_probe
    .type zevo_test_probe, @function
zevo_test_probe:
    .cfi_startproc
    pushq %rbx
    .cfi_def_cfa_offset 16
    .cfi_offset %rbx, -16
    pushq %rbp
    .cfi_def_cfa_offset 24
    .cfi_offset %rbp, -24
    pushq %r12
    .cfi_def_cfa_offset 32
    .cfi_offset %r12, -32
    pushq %r13
    .cfi_def_cfa_offset 40
    .cfi_offset %r13, -40
    pushq %r14
    .cfi_def_cfa_offset 48
    .cfi_offset %r14, -48
    pushq %r15
    .cfi_def_cfa_offset 56
    .cfi_offset %r15, -56
    subq $8, %rsp
    .cfi_def_cfa_offset 64
    movq %rdi, %rax
    movq %rsi, %rdi
    movabsq $0x5a5a00000000b0b0, %rbx
    movabsq $0x5a5a00000000b1b1, %rbp
    movabsq $0x5a5a00000000b2b2, %r12
    movabsq $0x5a5a00000000b3b3, %r13
    movabsq $0x5a5a00000000b4b4, %r14
    movabsq $0x5a5a00000000b5b5, %r15
    call *%rax
    xorl %eax, %eax
    .macro zevo_test_check reg, word, bit
    movabsq $\word, %rcx
    cmpq %rcx, %\reg
    je 1f
    orl $\bit, %eax
1:
    .endm
    zevo_test_check rbx, 0x5a5a00000000b0b0, 1
    zevo_test_check rbp, 0x5a5a00000000b1b1, 2
    zevo_test_check r12, 0x5a5a00000000b2b2, 4
    zevo_test_check r13, 0x5a5a00000000b3b3, 8
    zevo_test_check r14, 0x5a5a00000000b4b4, 16
    zevo_test_check r15, 0x5a5a00000000b5b5, 32
    addq $8, %rsp
    .cfi_def_cfa_offset 56
    popq %r15
    .cfi_def_cfa_offset 48
    popq %r14
    .cfi_def_cfa_offset 40
    popq %r13
    .cfi_def_cfa_offset 32
    popq %r12
    .cfi_def_cfa_offset 24
    popq %rbp
    .cfi_def_cfa_offset 16
    popq %rbx
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size zevo_test_probe, .-zevo_test_probe
)");

namespace {

TEST(NativeThrow, UnwindsTwoNativeFramesAndKeepsCalleeSavedRegisters) {
    CodeBlock inner = forwarder(reinterpret_cast<const void*>(&zevo_test_throwing_entry));
    CodeBlock outer = forwarder(inner.base());
    std::vector<Value> window(4, Value::number(3));

    g_throw = true;
    NativeRun thrown{entry_of(outer), window.data()};
    EXPECT_EQ(zevo_test_probe(&run_native, &thrown), 0u);
    EXPECT_TRUE(thrown.caught);

    // The blocks and the stack are fine afterwards.
    g_throw = false;
    NativeRun normal{entry_of(outer), window.data()};
    EXPECT_EQ(zevo_test_probe(&run_native, &normal), 0u);
    EXPECT_FALSE(normal.caught);
    EXPECT_EQ(normal.result, Value::number(3).bits);

    g_throw = true;
    NativeRun again{entry_of(outer), window.data()};
    EXPECT_EQ(zevo_test_probe(&run_native, &again), 0u);
    EXPECT_TRUE(again.caught);
}

TEST(NativeThrow, UnwindsWhileOtherBlocksComeAndGo) {
    std::vector<CodeBlock> others;
    for (int i = 0; i < 5; ++i) others.push_back(forwarder(nullptr));
    CodeBlock inner = forwarder(reinterpret_cast<const void*>(&zevo_test_throwing_entry));
    others.push_back(forwarder(nullptr));
    CodeBlock outer = forwarder(inner.base());
    others.push_back(forwarder(nullptr));
    std::vector<Value> window(4, Value::number(3));
    g_throw = true;

    // The first, the last and a middle description go; the two in use stay.
    others[0].release();
    others[6].release();
    others[3].release();
    NativeRun first{entry_of(outer), window.data()};
    EXPECT_EQ(zevo_test_probe(&run_native, &first), 0u);
    EXPECT_TRUE(first.caught);

    others.clear();
    NativeRun alone{entry_of(outer), window.data()};
    EXPECT_EQ(zevo_test_probe(&run_native, &alone), 0u);
    EXPECT_TRUE(alone.caught);
}

}  // namespace
