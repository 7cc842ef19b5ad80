// Win64 UNWIND_INFO of prologue specs: the bytes, or the rejection.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "jit/code_block.h"
#include "jit/hex_text.h"
#include "jit/native_compiler.h"

namespace {

// Builds a spec without checking it, so that bad values reach the encoder. Zero for both alloc and
// alloc_at means no stack allocation. Each push is a pair of the code offset and the register
// number, as in {5, 13} for r13 at offset 5.
Win64UnwindSpec spec(std::uint8_t prologue, std::uint32_t alloc, std::uint8_t alloc_at,
                     std::vector<Win64UnwindSpec::Push> pushes) {
    Win64UnwindSpec s;
    s.prologue_size = prologue;
    s.stack_alloc = alloc;
    s.alloc_offset = alloc_at;
    s.pushes = std::move(pushes);
    return s;
}

// The bytes, or the exception's text.
std::string encode(const Win64UnwindSpec& s, std::uint64_t code_size) {
    try {
        // Only std::runtime_error becomes text; another exception type would leave this function
        // and fail the test.
        return hex(CodeBlock::encode_win64_unwind(s, code_size));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

// In the native prologue's bytes, 09 is the prologue size and 04 the number of slots. The codes
// follow from the highest offset down: 09 52 allocates 5 * 8 + 8 = 48 bytes, then come the pushes
// of r13 at 5, r12 at 3 and rbx at 1.
TEST(Win64Unwind, EncodesOrRejectsSpecs) {
    struct Case {
        const char* name;
        Win64UnwindSpec spec;
        // Must be at least the prologue size: the native prologue of 9 bytes is refused for 8
        // bytes of code.
        std::uint64_t code_size;
        const char* result;
    };
    // The sizes sit on the limits of each form. 128 is the last small one (15 * 8 + 8), 136 is
    // stored as 0x11 = 136 / 8, 0x7fff8 / 8 just fits 16 bits as FFFF, and 0x80000 is stored whole
    // in two slots. An odd number of slots gets a zero slot as padding that the count leaves out.
    // The prologue size 0 case also has an allocation beyond its prologue, so it fixes which check
    // comes first.
    const Case cases[] = {
        {"native prologue", native_unwind_spec(), 101, "01 09 04 00 09 52 05 D0 03 C0 01 30"},
        {"small allocation of 8", spec(4, 8, 4, {}), 10, "01 04 01 00 04 02 00 00"},
        {"small allocation of 128", spec(4, 128, 4, {}), 10, "01 04 01 00 04 F2 00 00"},
        {"large allocation of 136", spec(7, 136, 7, {}), 10, "01 07 02 00 07 01 11 00"},
        {"largest one-slot allocation", spec(7, 0x7fff8, 7, {}), 10, "01 07 02 00 07 01 FF FF"},
        {"two-slot allocation", spec(11, 0x80000, 11, {}), 20, "01 0B 03 00 0B 11 00 00 08 00 00 00"},
        {"three pushes pad an odd slot count", spec(5, 0, 0, {{1, 3}, {3, 12}, {5, 13}}), 8,
         "01 05 03 00 05 D0 03 C0 01 30 00 00"},
        {"pushes listed out of order", spec(4, 0, 0, {{4, 15}, {1, 5}}), 8, "01 04 02 00 04 F0 01 50"},
        {"every non-volatile register", spec(16, 0, 0, {{1, 3}, {2, 5}, {3, 6}, {4, 7}, {6, 12}, {8, 13}, {10, 14}, {12, 15}}), 16,
         "01 10 08 00 0C F0 0A E0 08 D0 06 C0 04 70 03 60 02 50 01 30"},
        {"code beyond 32 bits", native_unwind_spec(), 0x100000000ull,
         "ExecCode: function exceeds Win64 unwind RVA range"},
        {"prologue size 0", spec(0, 48, 9, {}), 100, "ExecCode: invalid Win64 prologue size"},
        {"prologue longer than the code", native_unwind_spec(), 8, "ExecCode: invalid Win64 prologue size"},
        {"push of rax", spec(9, 0, 0, {{1, 0}}), 20, "ExecCode: invalid Win64 nonvolatile push"},
        {"push of r11", spec(9, 0, 0, {{1, 11}}), 20, "ExecCode: invalid Win64 nonvolatile push"},
        {"push of register 16", spec(9, 0, 0, {{1, 16}}), 20, "ExecCode: invalid Win64 nonvolatile push"},
        {"push at offset 0", spec(9, 0, 0, {{0, 3}}), 20, "ExecCode: invalid Win64 nonvolatile push"},
        {"push after the prologue", spec(9, 0, 0, {{10, 3}}), 20, "ExecCode: invalid Win64 nonvolatile push"},
        {"rbx pushed twice", spec(9, 0, 0, {{1, 3}, {2, 3}}), 20, "ExecCode: duplicate Win64 nonvolatile push"},
        {"two pushes at one offset", spec(9, 0, 0, {{1, 3}, {1, 5}}), 20,
         "ExecCode: duplicate Win64 unwind code offset"},
        {"allocation offset without allocation", spec(9, 0, 9, {{1, 3}}), 20,
         "ExecCode: allocation offset without stack allocation"},
        {"nothing to describe", spec(9, 0, 0, {}), 20, "ExecCode: invalid Win64 unwind code count"},
        {"allocation at offset 0", spec(9, 48, 0, {}), 20, "ExecCode: invalid Win64 stack allocation"},
        {"allocation after the prologue", spec(9, 48, 10, {}), 20, "ExecCode: invalid Win64 stack allocation"},
        {"allocation of 20 bytes", spec(9, 20, 9, {}), 20, "ExecCode: invalid Win64 stack allocation"},
        {"allocation at a push's offset", spec(9, 48, 1, {{1, 3}}), 20,
         "ExecCode: duplicate Win64 unwind code offset"},
    };
    // The left side is a std::string, so the comparison with the char pointer is by content.
    for (const Case& c : cases) EXPECT_EQ(encode(c.spec, c.code_size), c.result) << c.name;
}

}  // namespace
