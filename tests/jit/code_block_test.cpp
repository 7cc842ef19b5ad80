// Executable blocks: their layout, the DWARF description of the prologue,
// and the failures of from_bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "jit/code_block.h"
#include "jit/hex_text.h"
#include "jit/native_compiler.h"
#include "jit/unwind_cfi.h"

namespace {

// The description of the native prologue for 101 bytes of code at
// 0x7f1234567000.
const char* const kNativeCfi =
    // CIE: length 20, id 0, version 1, no augmentation, code factor 1, data
    // factor -8, return address r16; CFA = rsp+8, return address at CFA-8;
    // padding.
    "14 00 00 00 00 00 00 00 01 00 01 78 10 0C 07 08 90 01 00 00 00 00 00 00 "
    // FDE: length 44, CIE 28 bytes back, the code's address and length; at
    // 1 CFA+16 rbx saved, at 3 CFA+24 r12, at 5 CFA+32 r13, at 9 CFA+80;
    // padding.
    "2C 00 00 00 1C 00 00 00 00 70 56 34 12 7F 00 00 65 00 00 00 00 00 00 00 "
    "41 0E 10 83 02 42 0E 18 8C 03 42 0E 20 8D 04 44 0E 50 00 00 00 00 00 00";

TEST(UnwindCfi, DescribesTheNativePrologue) {
    EXPECT_EQ(hex(encode_unwind_cfi(native_unwind_spec(), 0x7f1234567000ull, 101)), kNativeCfi);
}

TEST(UnwindCfi, LongAllocationsAndDistantOffsets) {
    Win64UnwindSpec s;
    s.prologue_size = 100;
    s.pushes = {{70, 15}};
    s.stack_alloc = 0x80000;
    s.alloc_offset = 100;
    const std::string cfi = hex(encode_unwind_cfi(s, 0, 200));
    // After the length: advance_loc1 70, CFA+16, r15 at CFA-16; advance 30,
    // CFA+0x80010 (uleb).
    EXPECT_NE(cfi.find("C8 00 00 00 00 00 00 00 02 46 0E 10 8F 02 5E 0E 90 80 20"), std::string::npos) << cfi;
}

TEST(CodeBlock, LaysOutCodeAndWin64Info) {
    const std::vector<std::uint8_t> code(101, 0x90);
    CodeBlock block = CodeBlock::from_bytes(code, native_unwind_spec());
    ASSERT_NE(block.base(), nullptr);
    EXPECT_TRUE(block.registered());
    EXPECT_EQ(block.code_size(), 101u);
    EXPECT_EQ(block.mapped_size(), 116u);
    const std::uint8_t* b = block.base();
    EXPECT_EQ(hex(b, 101), hex(code));
    EXPECT_EQ(hex(b + 101, 3), "00 00 00");
    EXPECT_EQ(hex(b + 104, 12), "01 09 04 00 09 52 05 D0 03 C0 01 30");

    CodeBlock moved = std::move(block);
    EXPECT_EQ(block.base(), nullptr);
    EXPECT_TRUE(moved.registered());
    moved.release();
    EXPECT_EQ(moved.base(), nullptr);
    EXPECT_FALSE(moved.registered());
    moved.release();  // a second release does nothing
}

TEST(CodeBlock, EmptySpecMapsTheCodeAloneAndRunsIt) {
    // mov rax, 42; ret
    const std::vector<std::uint8_t> code = {0x48, 0xB8, 42, 0, 0, 0, 0, 0, 0, 0, 0xC3};
    CodeBlock block = CodeBlock::from_bytes(code, Win64UnwindSpec{});
    EXPECT_FALSE(block.registered());
    EXPECT_EQ(block.mapped_size(), code.size());
    auto entry = reinterpret_cast<JitNativeEntry>(const_cast<std::uint8_t*>(block.base()));
    EXPECT_EQ(entry(nullptr, nullptr, nullptr), 42u);
}

TEST(CodeBlock, RefusesEmptyCodeAndBadSpecs) {
    struct Case {
        std::vector<std::uint8_t> code;
        Win64UnwindSpec spec;
        const char* message;
    };
    Win64UnwindSpec bad_push = native_unwind_spec();
    bad_push.pushes[0].reg = 11;
    const Case cases[] = {
        {{}, native_unwind_spec(), "ExecCode: empty code"},
        {{}, Win64UnwindSpec{}, "ExecCode: empty code"},
        {std::vector<std::uint8_t>(20, 0x90), bad_push, "ExecCode: invalid Win64 nonvolatile push"},
        {std::vector<std::uint8_t>(4, 0x90), native_unwind_spec(), "ExecCode: invalid Win64 prologue size"},
    };
    for (const Case& c : cases) {
        try {
            CodeBlock::from_bytes(c.code, c.spec);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
