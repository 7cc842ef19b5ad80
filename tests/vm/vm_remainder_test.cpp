// `%` takes an integer shortcut for whole operands; every operand pair must
// still give exactly the bits std::fmod gives (signs of zero included).
#include <cmath>
#include <limits>

#include "vm/vm_test_support.h"

namespace {

using zevo_vm_test::VmTest;

// Runs one MOD instruction for each operand pair, in a new chunk on a new VM, and compares the
// result in register 2 with std::fmod. The comparison uses bits because == would accept 0.0 for
// -0.0 and would reject NaN even when both sides agree.
TEST_F(VmTest, RemainderMatchesFmodBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double big = 9007199254740991.0;  // 2^53 - 1
    // The sign follows the dividend even when the result is zero: -6 % 3 must be -0.0 and 6 % -3
    // must be 0.0. A dividend smaller than the divisor comes back unchanged, as in 4294967295 %
    // 4294967296.
    const double pairs[][2] = {
        {7, 3},           {7, -3},       {-7, 3},          {-7, -3},      {0, 5},
        {-0.0, 5},        {-6, 3},       {6, -3},          {5.5, 2},      {7, 2.5},
        {7, 0.5},         {1e300, 7},    {big, 1000003},   {big, big},    {big + 1, 3},
        {4294967296.0, 7}, {4294967295.0, 4294967296.0}, {148237890000000.0, 2147483648.0},
        {3, 4294967297.0}, {inf, 3},     {3, inf},         {2, 9007199254740992.0},
        {std::nan(""), 3}, {3, std::nan("")}, {1e-300, 3},  {3, 1e-300},
        // around the 32-bit division
        {2147483647, 10}, {2147483648.0, 10}, {-2147483648.0, 3}, {7, -2147483648.0},
        {7, 2147483647},  {2147483647, 2147483648.0}, {0, -5}, {-0.0, -5}, {1, 1}, {0.5, 1},
    };
    for (const auto& p : pairs) {
        JitChunk chunk;
        chunk.constants = {Value::number(p[0]), Value::number(p[1])};
        chunk.code = {
            JitInst(JitOp::LOAD_CONST, 0, 0, 0, 0, -1, 1),
            JitInst(JitOp::LOAD_CONST, 1, 0, 0, 1, -1, 1),
            JitInst(JitOp::MOD, 2, 0, 1, 0, -1, 1),
            JitInst(JitOp::RETURN_VAL, 2, 0, 0, 0, -1, 1),
        };
        chunk.top_regs = 3;
        auto vm = std::make_unique<JitVM>();
        const auto r = zevo_vm_test::run_chunk(*vm, chunk);
        ASSERT_FALSE(r.threw) << p[0] << " % " << p[1] << ": " << r.message;
        // fmod's result goes through Value::number so that both sides have the same encoding.
        const Value want = Value::number(std::fmod(p[0], p[1]));
        EXPECT_EQ(vm->stack[2].bits, want.bits) << p[0] << " % " << p[1];
    }
}

}  // namespace
