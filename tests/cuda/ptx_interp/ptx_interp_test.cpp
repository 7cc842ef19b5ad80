// The interpreter itself: instruction semantics on edge values, warps that
// meet at shuffles, faults and the errors it reports instead of hanging or
// guessing.

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

#include "test_device.h"

namespace {

using ZevoPtx::Outcome;
using ZevoPtxTest::TestDevice;

const std::string kHeader = "\n.version 6.0\n.target sm_50\n.address_size 64\n";

std::string kernel(const std::string& name, const std::string& params, const std::string& body) {
    return kHeader + ".visible .entry " + name + "(\n" + params + "\n)\n{\n" +
           "    .reg .pred %p<4>;\n    .reg .b16 %rs<4>;\n    .reg .b32 %r<8>;\n    .reg .f32 %f<8>;\n"
           "    .reg .b64 %rd<8>;\n" + body + "\n    ret;\n}\n";
}

// Floats are compared and passed by bit pattern, which tells -0 from 0 and lets a NaN be a
// parameter.
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// One statement sequence over a and b (64-bit parameters) leaving its
// result in %rd2, which is stored.
struct Probe {
    // The statements need not keep %rd1, because the store appended after them reloads the output
    // address. A body may also end in a bare label, which then marks that reload.
    const char* body;
    // Both parameters are 8 bytes wide. A body that loads 16 or 32 bits reads the low end, so a
    // float goes in as its zero-extended bits.
    uint64_t a, b, result;
};

// Each probe is built into its own module and run by a single thread, so a failure points at one
// short instruction sequence.
TEST(PtxInterpreter, InstructionSemantics) {
    const uint64_t nan = bits(std::numeric_limits<float>::quiet_NaN());
    // Some rows by number: mad.lo wraps 0x80000000 * 2 to 0, then adds 5. 17 / 5 packs quotient 3
    // and remainder 2 as 3 * 16 + 2 = 0x32. With NaN the ordered lt is false and the unordered ltu
    // true, giving 0 | 2. 2.5 ties to even 2, 3e10 clamps to the largest s32, and 65520 rounds up
    // to the half infinity 0x7C00. The fma row keeps the 2^-24 term that a separately rounded
    // product would lose. The second atomic or returns the old value 6, not the 15 it leaves in
    // memory.
    const Probe probes[] = {
        {"ld.param.u32 %r1, [param_a];\nld.param.u32 %r2, [param_b];\nmul.wide.u32 %rd2, %r1, %r2;",
         0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE00000001ull},
        {"ld.param.u32 %r1, [param_a];\nld.param.u32 %r2, [param_b];\nmul.wide.s32 %rd2, %r1, %r2;",
         0xFFFFFFFE, 3, static_cast<uint64_t>(-6ll)},
        {"ld.param.u32 %r1, [param_a];\nld.param.u32 %r2, [param_b];\nmad.lo.u32 %r3, %r1, %r2, 5;\n"
         "cvt.u64.u32 %rd2, %r3;", 0x80000000, 2, 5},
        {"ld.param.u32 %r1, [param_a];\nshr.s32 %r3, %r1, 2;\ncvt.u64.u32 %rd2, %r3;", 0xFFFFFFF0, 0, 0xFFFFFFFC},
        {"ld.param.u32 %r1, [param_a];\nshr.u32 %r3, %r1, 31;\ncvt.u64.u32 %rd2, %r3;", 0x80000000, 0, 1},
        {"ld.param.u32 %r1, [param_a];\nshl.b32 %r3, %r1, 32;\ncvt.u64.u32 %rd2, %r3;", 0xFFFFFFFF, 0, 0},
        {"ld.param.u32 %r1, [param_a];\nld.param.u32 %r2, [param_b];\nrem.u32 %r3, %r1, %r2;\n"
         "div.u32 %r4, %r1, %r2;\nmul.wide.u32 %rd2, %r4, 16;\ncvt.u64.u32 %rd3, %r3;\nadd.s64 %rd2, %rd2, %rd3;",
         17, 5, 0x32},
        {"ld.param.f32 %f1, [param_a];\nsetp.lt.f32 %p1, %f1, 0f3F800000;\nsetp.ltu.f32 %p2, %f1, 0f3F800000;\n"
         "selp.u32 %r1, 1, 0, %p1;\nselp.u32 %r2, 2, 0, %p2;\nor.b32 %r3, %r1, %r2;\ncvt.u64.u32 %rd2, %r3;",
         nan, 0, 2},
        {"ld.param.f32 %f1, [param_a];\ncvt.rzi.s32.f32 %r1, %f1;\ncvt.u64.u32 %rd2, %r1;", bits(-2.7f), 0,
         0xFFFFFFFE},
        {"ld.param.f32 %f1, [param_a];\ncvt.rni.s32.f32 %r1, %f1;\ncvt.u64.u32 %rd2, %r1;", bits(2.5f), 0, 2},
        {"ld.param.f32 %f1, [param_a];\ncvt.rzi.s32.f32 %r1, %f1;\ncvt.u64.u32 %rd2, %r1;", bits(3e10f), 0,
         0x7FFFFFFF},
        {"ld.param.f32 %f1, [param_a];\ncvt.rzi.u32.f32 %r1, %f1;\ncvt.u64.u32 %rd2, %r1;", nan, 0, 0},
        {"ld.param.f32 %f1, [param_a];\ncvt.rn.f16.f32 %rs1, %f1;\ncvt.u64.u16 %rd2, %rs1;", bits(65520.0f), 0,
         0x7C00},
        {"ld.param.u16 %rs1, [param_a];\ncvt.f32.f16 %f1, %rs1;\nmov.b32 %r1, %f1;\ncvt.u64.u32 %rd2, %r1;", 0x3C00,
         0, bits(1.0f)},
        {"ld.param.f32 %f1, [param_a];\nld.param.f32 %f2, [param_b];\nmax.f32 %f3, %f1, %f2;\nmov.b32 %r1, %f3;\n"
         "cvt.u64.u32 %rd2, %r1;", nan, bits(1.0f), bits(1.0f)},
        {"ld.param.f32 %f1, [param_a];\nneg.f32 %f2, %f1;\nmov.b32 %r1, %f2;\ncvt.u64.u32 %rd2, %r1;", 0, 0,
         0x80000000},
        {"ld.param.f32 %f1, [param_a];\nfma.rn.f32 %f2, %f1, %f1, 0fBF800000;\nmov.b32 %r1, %f2;\n"
         "cvt.u64.u32 %rd2, %r1;", bits(1.0f + 0x1p-12f), 0, bits(0x1p-11f + 0x1p-24f)},
        {"ld.param.f32 %f1, [param_a];\ntestp.subnormal.f32 %p1, %f1;\ntestp.finite.f32 %p2, %f1;\n"
         "selp.u32 %r1, 1, 0, %p1;\nselp.u32 %r2, 2, 0, %p2;\nor.b32 %r3, %r1, %r2;\ncvt.u64.u32 %rd2, %r3;",
         bits(0x1p-140f), 0, 3},
        {"ld.param.f32 %f1, [param_a];\nex2.approx.f32 %f2, %f1;\nmov.b32 %r1, %f2;\ncvt.u64.u32 %rd2, %r1;",
         bits(3.0f), 0, bits(8.0f)},
        {"ld.param.f32 %f1, [param_a];\nlg2.approx.f32 %f2, %f1;\nmov.b32 %r1, %f2;\ncvt.u64.u32 %rd2, %r1;",
         bits(0.125f), 0, bits(-3.0f)},
        {"ld.param.u64 %rd1, [param_out];\nmov.u32 %r4, 0;\nst.global.u32 [%rd1], %r4;\nmov.u32 %r1, 6;\natom.global.or.b32 %r2, [%rd1], %r1;\n"
         "atom.global.or.b32 %r3, [%rd1], 9;\nmul.wide.u32 %rd2, %r3, 1;", 0, 0, 6},
        {"ld.param.u32 %r1, [param_a];\nsetp.ne.u32 %p1, %r1, 0;\n@!%p1 bra SKIP;\nmov.u64 %rd2, 7;\nbra.uni END;\n"
         "SKIP:\nmov.u64 %rd2, 9;\nEND:", 0, 0, 9},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.body);
        // Output comes first in the parameter list, followed by a and b, and the launch below must
        // pass its arguments in that order.
        TestDevice d(kernel("probe", "    .param .u64 param_out,\n    .param .b64 param_a,\n    .param .b64 param_b",
                            std::string(p.body) + "\nld.param.u64 %rd1, [param_out];\nst.global.u64 [%rd1], %rd2;"));
        const uint64_t out = d.space<uint64_t>(1);
        const auto r = d.launch("probe", {1, 1, 1}, {1, 1, 1}, {out, p.a, p.b});
        // Stops here on failure, since the buffer could still hold its fill pattern and the
        // comparison below would only add noise.
        ASSERT_EQ(r.outcome, Outcome::ok) << r.message;
        // All 64 bits are compared, so the rows ending in cvt.u64.u32 also check zero extension:
        // shr.s32 of 0xFFFFFFF0 by 2 must give 0xFFFFFFFC with a clear upper half.
        EXPECT_EQ(d.get<uint64_t>(out, 1)[0], p.result);
    }
}

// Every lane holds lane + 1 + 32 * warp; a shuffle tree leaves the warp's
// total in lane 0, which an idx shuffle broadcasts; an up shuffle by one
// shifts the values, lane 0 keeping its own.
const char* kWarpSum = R"(
    ld.param.u64 %rd1, [param_out];
    mov.u32 %r1, %tid.x;
    add.u32 %r2, %r1, 1;
    cvt.rn.f32.u32 %f1, %r2;
    shfl.sync.down.b32 %r3, %r2, 0, 31, 0xffffffff;
    mov.b32 %r4, %f1;
    shfl.sync.down.b32 %r5, %r4, 16, 31, 0xffffffff;
    mov.b32 %f2, %r5;
    add.rn.f32 %f1, %f1, %f2;
    mov.b32 %r4, %f1;
    shfl.sync.down.b32 %r5, %r4, 8, 31, 0xffffffff;
    mov.b32 %f2, %r5;
    add.rn.f32 %f1, %f1, %f2;
    mov.b32 %r4, %f1;
    shfl.sync.down.b32 %r5, %r4, 4, 31, 0xffffffff;
    mov.b32 %f2, %r5;
    add.rn.f32 %f1, %f1, %f2;
    mov.b32 %r4, %f1;
    shfl.sync.down.b32 %r5, %r4, 2, 31, 0xffffffff;
    mov.b32 %f2, %r5;
    add.rn.f32 %f1, %f1, %f2;
    mov.b32 %r4, %f1;
    shfl.sync.down.b32 %r5, %r4, 1, 31, 0xffffffff;
    mov.b32 %f2, %r5;
    add.rn.f32 %f1, %f1, %f2;
    mov.b32 %r4, %f1;
    shfl.sync.idx.b32 %r5, %r4, 0, 31, 0xffffffff;
    shfl.sync.up.b32 %r6, %r2, 1, 0, 0xffffffff;
    mul.wide.u32 %rd2, %r1, 8;
    add.s64 %rd3, %rd1, %rd2;
    st.global.u32 [%rd3], %r5;
    st.global.u32 [%rd3+4], %r6;)";

// Two full warps run in one block, so a shuffle that mixed warps would give wrong totals. The tree
// adds values from 16, 8, 4, 2 and 1 lanes above. A lane whose source would lie past 31 gets its
// own value back, so the upper lanes end with meaningless sums and only lane 0's is broadcast.
TEST(PtxInterpreter, WarpsMeetAtShuffles) {
    TestDevice d(kernel("warp_sum", "    .param .u64 param_out", kWarpSum));
    // Two words per thread: the broadcast total at 2 * t and the shifted value at 2 * t + 1,
    // matching the kernel's stride of 8 bytes.
    const uint64_t out = d.space<uint32_t>(2 * 64);
    const auto r = d.launch("warp_sum", {1, 1, 1}, {64, 1, 1}, {out});
    ASSERT_EQ(r.outcome, Outcome::ok) << r.message;
    const auto got = d.get<uint32_t>(out, 2 * 64);
    for (uint32_t t = 0; t < 64; ++t) {
        // Lanes are t % 32 within each warp, but the values come from tid.x.
        const uint32_t warp = t / 32;
        // The values 1 to 32 add up to 528, and each of the 32 lanes adds 32 * warp: 528 for warp
        // 0 and 1552 for warp 1. Such small integers are exact in a float, so the order of the
        // additions cannot change the bits.
        const float total = static_cast<float>(32 * 33 / 2 + 32 * 32 * warp);
        EXPECT_EQ(got[2 * t], bits(total)) << t;
        // Thread t holds t + 1, so its lower neighbour holds t. Thread 33 receives 33 from thread
        // 32, while thread 32 is lane 0 of its warp and keeps its own 33.
        EXPECT_EQ(got[2 * t + 1], t % 32 == 0 ? t + 1 : t) << t;
    }
}

// Every case must come back as an error with its exact text, made of the kernel name, the line and
// the reason.
TEST(PtxInterpreter, WarpErrorsAreReportedNotHung) {
    struct Case {
        const char* body;
        unsigned threads;
        const char* message;
        // Only the endless loop sets a budget of its own. The small value makes it stop at once
        // instead of running through the default of 2^31 instructions.
        uint64_t budget = ZevoPtx::kDefaultInstructionBudget;
    };
    const Case cases[] = {
        {"mov.u32 %r1, %tid.x;\nsetp.eq.u32 %p1, %r1, 5;\n@%p1 bra OUT;\n"
         "shfl.sync.idx.b32 %r2, %r1, 0, 31, 0xffffffff;\nOUT:",
         32, "warp_error line 17: shfl.sync: a lane of the warp exited while others wait"},
        {"mov.u32 %r1, %tid.x;\nshfl.sync.idx.b32 %r2, %r1, 0, 31, 0xffffffff;", 16,
         "warp_error line 15: shfl.sync in a partial warp"},
        {"mov.u32 %r1, %tid.x;\nsetp.eq.u32 %p1, %r1, 3;\n@%p1 bra OTHER;\n"
         "shfl.sync.idx.b32 %r2, %r1, 0, 31, 0xffffffff;\nbra.uni OUT;\nOTHER:\n"
         "shfl.sync.idx.b32 %r2, %r1, 0, 31, 0xffffffff;\nOUT:",
         32, "warp_error line 17: shfl.sync: the warp diverged"},
        {"mov.u32 %r1, %tid.x;\nshfl.sync.idx.b32 %r2, %r1, 0, 31, 0xffff;", 32,
         "warp_error line 15: shfl.sync without the full member mask"},
        {"LOOP:\nbra.uni LOOP;", 1, "warp_error line 15: instruction budget exhausted", 1000},
    };
    for (const Case& c : cases) {
        TestDevice d(kernel("warp_error", "    .param .u64 param_out", c.body));
        // These bodies never touch the output buffer, but the entry declares one parameter, so the
        // launch has to supply one argument.
        const auto r = d.launch("warp_error", {1, 1, 1}, {c.threads, 1, 1}, {d.space<uint32_t>(1)}, c.budget);
        EXPECT_EQ(r.outcome, Outcome::error);
        EXPECT_EQ(r.message, c.message);
    }
}

// The only buffer is 4 bytes long, which puts every address here outside it: offset 4 starts at
// its end, offset 2 leaves just 2 bytes, and 4096 lies below the first buffer.
TEST(PtxInterpreter, GlobalAccessesOutsideMemoryFault) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"ld.param.u64 %rd1, [param_out];\nst.global.u32 [%rd1+4], %r1;",
         "fault line 15: 4-byte global access at 0xbeef000000000004 outside memory or misaligned"},
        {"ld.param.u64 %rd1, [param_out];\nld.global.u32 %r1, [%rd1+2];",
         "fault line 15: 4-byte global access at 0xbeef000000000002 outside memory or misaligned"},
        {"mov.u64 %rd1, 4096;\natom.global.or.b32 %r1, [%rd1], 1;",
         "fault line 15: 4-byte global access at 0x1000 outside memory or misaligned"},
    };
    for (const Case& c : cases) {
        // A new device per case puts the buffer at the same first address each time, which the
        // expected messages spell out in full.
        TestDevice d(kernel("fault", "    .param .u64 param_out", c.body));
        const auto r = d.launch("fault", {1, 1, 1}, {1, 1, 1}, {d.space<uint32_t>(1)});
        EXPECT_EQ(r.outcome, Outcome::fault);
        EXPECT_EQ(r.message, c.message);
    }
}

// Parsing is called directly because TestDevice turns a failed parse into an exception.
TEST(PtxInterpreter, ParseErrorsNameTheLine) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"frob.u32 %r1, %r2;", "line 14: unknown instruction frob.u32"},
        {"mov.u32 %q1, 0;", "line 14: undeclared register %q1"},
        {"bra.uni NOWHERE;", "line 14: no label NOWHERE"},
        {"add.f32 %f1, %f1, %f2;", "line 14: add.f32: float arithmetic must round to nearest"},
        {"add.rn.ftz.f32 %f1, %f1, %f2;", "line 14: add.rn.ftz.f32: unsupported modifier .ftz"},
        {"ld.shared.u32 %r1, [%rd1];", "line 14: ld.shared.u32: unsupported space"},
        {"mov.f32 %f1, 1;", "line 14: integer literal for a float operand"},
        {"add.u32 %r1, %r2;", "line 14: wrong number of operands"},
        {"ex2.f32 %f1, %f2;", "line 14: ex2.f32: only the approximate f32 form"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ZevoPtx::Module::parse(kernel("bad", "    .param .u64 param_out", c.body), error), nullptr);
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
