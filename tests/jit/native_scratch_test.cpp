// Scratch-register reservation and the native compiler's set-up.
#include <gtest/gtest.h>

#include "bytecode/chunk.h"
#include "jit/native_compiler.h"
#include "jit/native_scratch.h"

namespace {

// A chunk with one function over [0, 3) and one method over [3, 6).
JitChunk chunk_with(JitOp fn_op, JitOp method_op, std::uint16_t fn_regs, std::uint16_t m_regs) {
    // The instruction under test sits in the middle of each range, at index 1 for the function and
    // 4 for the method, with a load before it and a return after it.
    JitChunk chunk;
    chunk.code.emplace_back(JitOp::LOAD_NIL, 0, 0, 0, 0, -1, 1);
    chunk.code.emplace_back(fn_op, 0, 1, 0, 0, 0, 1);
    chunk.code.emplace_back(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, 1);
    chunk.code.emplace_back(JitOp::LOAD_NIL, 0, 0, 0, 0, -1, 1);
    chunk.code.emplace_back(method_op, 0, 1, 0, 0, 0, 1);
    chunk.code.emplace_back(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, 1);
    JitFuncInfo fn;
    fn.code_start = 0;
    fn.code_end = 3;
    fn.nregs = fn_regs;
    chunk.functions.push_back(fn);
    JitClassInfo cls;
    cls.name = "C";
    JitMethodInfo m;
    m.name = "m";
    m.code_start = 3;
    m.code_end = 6;
    m.nregs = m_regs;
    cls.methods["m"] = m;
    // The class is copied into the chunk, so tests must reach the method through chunk.classes and
    // not through a record they built.
    chunk.classes.push_back(cls);
    return chunk;
}

TEST(NativeScratch, ReservesAboveFramesThatHoldAMethodCall) {
    struct Case {
        JitOp op;
        std::uint16_t regs;
        // When registers are reserved, base is the old register count, nregs grows by 160 and the
        // reuse flag takes the base register. Without a reservation the flag is 0xFFFF.
        std::uint16_t nregs, base, count, reuse;  // function record after the pass
        std::uint16_t m_nregs, m_base, m_count;   // method record after the pass
    };
    const Case cases[] = {
        {JitOp::METHOD_CALL, 100, 260, 100, 160, 100, 260, 100, 160},
        {JitOp::METHOD_CALL, 0, 160, 0, 160, 0, 160, 0, 160},
        {JitOp::METHOD_CALL, 65375, 65535, 65375, 160, 65375, 65535, 65375, 160},
        {JitOp::METHOD_CALL, 65376, 65376, 0, 0, 0xFFFF, 65376, 0, 0},
        {JitOp::CALL_FUNC, 100, 100, 0, 0, 0xFFFF, 100, 0, 0},
    };
    // Register numbers are 16 bits wide: 65375 + 160 is 65535 and still fits, while 65376 + 160 is
    // 65536 and does not, so that frame is left as it was. CALL_FUNC asks for no scratch
    // registers.
    for (const Case& c : cases) {
        JitChunk chunk = chunk_with(c.op, c.op, c.regs, c.regs);
        // If the second pass reserved again, a frame of 100 would go from 260 to 420.
        for (int run = 0; run < 2; ++run) {  // a second pass changes nothing
            jit_prepare_native_scratch(chunk);
            const JitFuncInfo& fn = chunk.functions[0];
            EXPECT_EQ(fn.nregs, c.nregs) << c.regs << " run " << run;
            EXPECT_EQ(fn.scratch_base, c.base) << c.regs;
            EXPECT_EQ(fn.scratch_count, c.count) << c.regs;
            EXPECT_EQ(fn.reuse_flag_reg, c.reuse) << c.regs;
            const JitMethodInfo& m = chunk.classes[0].methods.at("m");
            EXPECT_EQ(m.nregs, c.m_nregs) << c.regs;
            EXPECT_EQ(m.scratch_base, c.m_base) << c.regs;
            EXPECT_EQ(m.scratch_count, c.m_count) << c.regs;
        }
    }
}

TEST(NativeScratch, AlreadyReservedRecordsOnlyGetTheirReuseFlag) {
    JitChunk chunk = chunk_with(JitOp::NOP, JitOp::NOP, 300, 300);
    // The state of a record that was reserved earlier: base 140 plus 160 is the nregs of 300. Only
    // the flag is unset, and the pass sets it to the base without widening the frame, although the
    // code has no method call.
    chunk.functions[0].scratch_base = 140;
    chunk.functions[0].scratch_count = 160;
    chunk.functions[0].reuse_flag_reg = 0xFFFF;
    jit_prepare_native_scratch(chunk);
    EXPECT_EQ(chunk.functions[0].reuse_flag_reg, 140);
    EXPECT_EQ(chunk.functions[0].nregs, 300);
}

TEST(NativeScratch, InvalidRangesAreSkipped) {
    JitChunk chunk = chunk_with(JitOp::METHOD_CALL, JitOp::METHOD_CALL, 10, 10);
    chunk.functions[0].code_start = 3;
    chunk.functions[0].code_end = 2;  // end before start
    auto& m = chunk.classes[0].methods.at("m");
    // The chunk has six instructions, so an end of 7 is one too far. Scanning this range would
    // read beyond the code.
    m.code_end = 7;  // beyond the code
    jit_prepare_native_scratch(chunk);
    // Both bodies hold a METHOD_CALL, which would have reserved registers, so the unchanged
    // records show that the range check comes first.
    EXPECT_EQ(chunk.functions[0].scratch_count, 0);
    EXPECT_EQ(chunk.functions[0].nregs, 10);
    EXPECT_EQ(m.scratch_count, 0);
    EXPECT_EQ(m.nregs, 10);
}

TEST(NativeCompilerSetup, RegisterCountCoversMarkerAndReuseFlag) {
    JitChunk chunk;
    // NOP marker: argc register 40, function kind, 2 parameters.
    chunk.code.emplace_back(JitOp::NOP, 40, 0, 2, kDefaultArgMarker, -1, 1);
    chunk.code.emplace_back(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, 1);
    JitFuncInfo fn;
    fn.params = {"a", "b"};
    fn.code_start = 0;
    fn.code_end = 2;

    fn.nregs = 0;  // 0 means 32, still below the marker's register
    // The marker writes the argument count to register 40, so the frame needs 41 registers, more
    // than the default of 32.
    EXPECT_EQ(NativeCompiler(chunk, fn, false).register_count, 41u);
    fn.nregs = 50;
    EXPECT_EQ(NativeCompiler(chunk, fn, false).register_count, 50u);
    fn.scratch_base = 20;
    fn.scratch_count = 160;
    // Flag register 60 needs 61 registers, which is above both the 50 given and the 41 for the
    // marker. The scratch range itself, 20 to 179, does not widen the count.
    fn.reuse_flag_reg = 60;
    NativeCompiler nc(chunk, fn, true);
    EXPECT_EQ(nc.register_count, 61u);
    EXPECT_TRUE(nc.top);
    EXPECT_EQ(nc.param_count, 2u);
    const auto compiled = nc.compile();  // a marker NOP and RETURN_NONE compile
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->register_count, 61);  // the frame callers must give it

    // Kind 1 no longer matches a function compile, so register 40 is not counted.
    chunk.code[0].b = 1;  // a method marker does not count for a function
    // Starting from a fresh record drops the scratch fields and the flag register, which would
    // otherwise keep the count at 61.
    fn = JitFuncInfo{};
    fn.params = {"a", "b"};
    fn.code_end = 2;
    EXPECT_EQ(NativeCompiler(chunk, fn, false).register_count, 32u);
}

}  // namespace
