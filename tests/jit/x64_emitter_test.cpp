// Encodings of every emitter operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jit/hex_text.h"
#include "jit/x64_emitter.h"

namespace {

// Each row emits one instruction, or one raw field, into an empty buffer and compares the whole
// buffer, so a missing prefix shows up as plainly as a wrong opcode. Registers are passed by their
// x86-64 numbers: 0 is rax, 1 rcx, 2 rdx, 3 rbx, 4 rsp, 5 rbp, and 8 to 15 are r8 to r15. The low
// three bits of a number go into the ModRM byte, or into the opcode itself as in push, and bit 3
// goes into the REX prefix.
TEST(X64Emitter, EncodesEachForm) {
    // The row for mov r12, r8 reads like this: 4D is REX with W for 64 bits, R for bit 3 of the
    // source and B for bit 3 of the destination. 89 is the store form, so the source sits in the
    // reg field, and C4 is 11 000 100, the low bits of r8 and then of r12. add, and, or and xor
    // use the load forms (03, 23, 0B, 33), which put the destination in the reg field, so add rax,
    // r9 is 49 03 C1.
    struct Case {
        // Labels a failure; nothing checks it against the bytes, so the bytes of a new row have to
        // be worked out on their own.
        const char* name;
        // Loads take register, base, displacement, while stores take base, displacement, register:
        // mov_r_mem(0, 3, 16) loads rax from [rbx+16], and mov_mem_r(3, 8, 0) stores rax to
        // [rbx+8]. The arguments here are plain integers, so a swapped pair compiles and simply
        // encodes another instruction.
        std::function<void(X64Emitter&)> emit;
        // Upper-case pairs with one blank between them, as hex() writes them. Immediates and
        // displacements are little-endian: 0x11223344 becomes 44 33 22 11, and the displacement -8
        // becomes F8 FF FF FF.
        const char* bytes;
    };
    // Bases r12 and rsp have the low bits 100, which in ModRM announce an SIB byte, hence the
    // extra 24 in [r12+8]. The low bits 101 of r13 and rbp mean "no base register" in the form
    // without displacement, so even [r13+0] carries four zero bytes. 32-bit forms need REX just
    // for registers from 8 up: C7 82 for rdx, 41 C7 81 for r9. In the SSE forms F2, F3 or 66
    // precedes REX, because REX must stand directly before the opcode. Condition 5 gives 0F 85 for
    // jne and 0F 45 for cmovne.
    const Case cases[] = {
        {"emit8", [](X64Emitter& e) { e.emit8(0xC3); }, "C3"},
        {"emit32", [](X64Emitter& e) { e.emit32(0x11223344); }, "44 33 22 11"},
        {"mov r12, r8", [](X64Emitter& e) { e.mov_rr(12, 8); }, "4D 89 C4"},
        {"mov rbx, rdx", [](X64Emitter& e) { e.mov_rr(3, 2); }, "48 89 D3"},
        {"mov r13, rcx", [](X64Emitter& e) { e.mov_rr(13, 1); }, "49 89 CD"},
        {"add rax, r9", [](X64Emitter& e) { e.add_rr(0, 9); }, "49 03 C1"},
        {"add r10, rcx", [](X64Emitter& e) { e.add_rr(10, 1); }, "4C 03 D1"},
        {"and rcx, r10", [](X64Emitter& e) { e.and_rr(1, 10); }, "49 23 CA"},
        {"and rax, r10", [](X64Emitter& e) { e.and_rr(0, 10); }, "49 23 C2"},
        {"xor rcx, r10", [](X64Emitter& e) { e.xor_rr(1, 10); }, "49 33 CA"},
        {"xor rax, rax", [](X64Emitter& e) { e.xor_rr(0, 0); }, "48 33 C0"},
        {"cmp rax, rcx", [](X64Emitter& e) { e.cmp_rr(0, 1); }, "48 39 C8"},
        {"cmp rcx, r10", [](X64Emitter& e) { e.cmp_rr(1, 10); }, "4C 39 D1"},
        {"mov rax, nil", [](X64Emitter& e) { e.mov_ri64(0, 0x7ffc000000000000ull); },
         "48 B8 00 00 00 00 00 00 FC 7F"},
        {"mov r10, imm64", [](X64Emitter& e) { e.mov_ri64(10, 0x0102030405060708ull); },
         "49 BA 08 07 06 05 04 03 02 01"},
        {"mov rax, [r12+8]", [](X64Emitter& e) { e.mov_r_mem(0, 12, 8); }, "49 8B 84 24 08 00 00 00"},
        {"mov rax, [r13+0]", [](X64Emitter& e) { e.mov_r_mem(0, 13, 0); }, "49 8B 85 00 00 00 00"},
        {"mov rax, [rbx+16]", [](X64Emitter& e) { e.mov_r_mem(0, 3, 16); }, "48 8B 83 10 00 00 00"},
        {"mov r8, [rbx-8]", [](X64Emitter& e) { e.mov_r_mem(8, 3, -8); }, "4C 8B 83 F8 FF FF FF"},
        {"mov rcx, [rsp+40]", [](X64Emitter& e) { e.mov_r_mem(1, 4, 40); }, "48 8B 8C 24 28 00 00 00"},
        {"mov [rbx+8], rax", [](X64Emitter& e) { e.mov_mem_r(3, 8, 0); }, "48 89 83 08 00 00 00"},
        {"mov [rcx+0], rdx", [](X64Emitter& e) { e.mov_mem_r(1, 0, 2); }, "48 89 91 00 00 00 00"},
        {"mov [r12+4], r9", [](X64Emitter& e) { e.mov_mem_r(12, 4, 9); }, "4D 89 8C 24 04 00 00 00"},
        {"mov dword [rdx+72], 0xffff0000", [](X64Emitter& e) { e.mov_mem32_imm32(2, 72, 0xffff0000u); },
         "C7 82 48 00 00 00 00 00 FF FF"},
        {"mov dword [r9+8], 1", [](X64Emitter& e) { e.mov_mem32_imm32(9, 8, 1); }, "41 C7 81 08 00 00 00 01 00 00 00"},
        {"mem_disp32 reg 2 base rbp", [](X64Emitter& e) { e.mem_disp32(2, 5, 0x100); }, "95 00 01 00 00"},
        {"cmp rax, 5", [](X64Emitter& e) { e.cmp_r_imm32(0, 5); }, "48 81 F8 05 00 00 00"},
        {"cmp r11, -1", [](X64Emitter& e) { e.cmp_r_imm32(11, -1); }, "49 81 FB FF FF FF FF"},
        {"shl rcx, 3", [](X64Emitter& e) { e.shl_r_imm8(1, 3); }, "48 C1 E1 03"},
        {"shl r9, 63", [](X64Emitter& e) { e.shl_r_imm8(9, 63); }, "49 C1 E1 3F"},
        {"cmp dword [rax+8], 5", [](X64Emitter& e) { e.cmp_mem32_imm8(0, 8, 5); }, "83 B8 08 00 00 00 05"},
        {"cmp dword [r12+0], -1", [](X64Emitter& e) { e.cmp_mem32_imm8(12, 0, -1); },
         "41 83 BC 24 00 00 00 00 FF"},
        {"sub rcx, rax", [](X64Emitter& e) { e.sub_rr(1, 0); }, "48 29 C1"},
        {"cmp byte [rax+16], 0", [](X64Emitter& e) { e.cmp_mem8_imm8(0, 16, 0); }, "80 B8 10 00 00 00 00"},
        {"cmp dword [r11+20], 7", [](X64Emitter& e) { e.cmp_mem32_imm32(11, 20, 7); },
         "41 81 BB 14 00 00 00 07 00 00 00"},
        {"cmp dword [rcx+24], 3", [](X64Emitter& e) { e.cmp_mem32_imm32(1, 24, 3); }, "81 B9 18 00 00 00 03 00 00 00"},
        {"cmp rcx, [r13+64]", [](X64Emitter& e) { e.cmp_r_mem(1, 13, 64); }, "49 3B 8D 40 00 00 00"},
        {"mov ecx, [r11+48]", [](X64Emitter& e) { e.mov_r32_mem(1, 11, 48); }, "41 8B 8B 30 00 00 00"},
        {"mov eax, [rbx+4]", [](X64Emitter& e) { e.mov_r32_mem(0, 3, 4); }, "8B 83 04 00 00 00"},
        {"imul rdx, rax, 80", [](X64Emitter& e) { e.imul_rr_imm32(2, 0, 80); }, "48 69 D0 50 00 00 00"},
        {"inc rax", [](X64Emitter& e) { e.inc_r(0); }, "48 FF C0"},
        {"dec qword [r13+8]", [](X64Emitter& e) { e.dec_mem64(13, 8); }, "49 FF 8D 08 00 00 00"},
        {"mov rax, [rsp+40]", [](X64Emitter& e) { e.mov_r_rsp_disp8(0, 40); }, "48 8B 44 24 28"},
        {"mov r9, [rsp+32]", [](X64Emitter& e) { e.mov_r_rsp_disp8(9, 32); }, "4C 8B 4C 24 20"},
        {"mov [rsp+40], rax", [](X64Emitter& e) { e.mov_rsp_disp8_r(40, 0); }, "48 89 44 24 28"},
        {"mov [rsp+32], r10", [](X64Emitter& e) { e.mov_rsp_disp8_r(32, 10); }, "4C 89 54 24 20"},
        {"movsd xmm0, [rbx+16]", [](X64Emitter& e) { e.movsd_x_mem(0, 3, 16); }, "F2 0F 10 83 10 00 00 00"},
        {"movsd xmm9, [rbx+0]", [](X64Emitter& e) { e.movsd_x_mem(9, 3, 0); }, "F2 44 0F 10 8B 00 00 00 00"},
        {"movsd xmm1, [r12+8]", [](X64Emitter& e) { e.movsd_x_mem(1, 12, 8); }, "F2 41 0F 10 8C 24 08 00 00 00"},
        {"movsd [rbx+8], xmm0", [](X64Emitter& e) { e.movsd_mem_x(3, 8, 0); }, "F2 0F 11 83 08 00 00 00"},
        {"movsd [r13+0], xmm8", [](X64Emitter& e) { e.movsd_mem_x(13, 0, 8); }, "F2 45 0F 11 85 00 00 00 00"},
        {"addsd xmm0, [rbx+24]", [](X64Emitter& e) { e.xmm_arith_mem(0x58, 0, 3, 24); },
         "F2 0F 58 83 18 00 00 00"},
        {"mulsd xmm0, [rbx+8]", [](X64Emitter& e) { e.xmm_arith_mem(0x59, 0, 3, 8); }, "F2 0F 59 83 08 00 00 00"},
        {"subsd xmm10, [r9+0]", [](X64Emitter& e) { e.xmm_arith_mem(0x5C, 10, 9, 0); },
         "F2 45 0F 5C 91 00 00 00 00"},
        {"jne rel32", [](X64Emitter& e) { e.jcc_rel32_placeholder(5); }, "0F 85 00 00 00 00"},
        {"jae rel32", [](X64Emitter& e) { e.jcc_rel32_placeholder(3); }, "0F 83 00 00 00 00"},
        {"jmp rel32", [](X64Emitter& e) { e.jmp_rel32_placeholder(); }, "E9 00 00 00 00"},
        {"push rbx", [](X64Emitter& e) { e.push_r(3); }, "53"},
        {"push r12", [](X64Emitter& e) { e.push_r(12); }, "41 54"},
        {"pop r13", [](X64Emitter& e) { e.pop_r(13); }, "41 5D"},
        {"pop rbx", [](X64Emitter& e) { e.pop_r(3); }, "5B"},
        {"ret", [](X64Emitter& e) { e.ret(); }, "C3"},
        {"sub rsp, 48", [](X64Emitter& e) { e.sub_r_imm8(4, 48); }, "48 83 EC 30"},
        {"add rsp, 48", [](X64Emitter& e) { e.add_r_imm8(4, 48); }, "48 83 C4 30"},
        {"add rdx, 16", [](X64Emitter& e) { e.add_r_imm32(2, 16); }, "48 81 C2 10 00 00 00"},
        {"add r10, imm32", [](X64Emitter& e) { e.add_r_imm32(10, 0x120); }, "49 81 C2 20 01 00 00"},
        {"sub r8, 2", [](X64Emitter& e) { e.sub_r_imm32(8, 2); }, "49 81 E8 02 00 00 00"},
        {"and eax, imm32", [](X64Emitter& e) { e.and_r32_imm32(0, 0x7ffc0000u); }, "81 E0 00 00 FC 7F"},
        {"cmp eax, imm32", [](X64Emitter& e) { e.cmp_r32_imm32(0, 0x7ffc0000u); }, "81 F8 00 00 FC 7F"},
        {"test eax, eax", [](X64Emitter& e) { e.test_r32_r32(0, 0); }, "85 C0"},
        {"cmp qword [rax+8], 3", [](X64Emitter& e) { e.cmp_mem64_imm32(0, 8, 3); },
         "48 81 B8 08 00 00 00 03 00 00 00"},
        {"sub dword [r13+16], 1", [](X64Emitter& e) { e.sub_mem32_imm8(13, 16, 1); }, "41 83 AD 10 00 00 00 01"},
        {"cmova rax, rcx", [](X64Emitter& e) { e.cmov_rr(7, 0, 1); }, "48 0F 47 C1"},
        {"cmovae rax, rcx", [](X64Emitter& e) { e.cmov_rr(3, 0, 1); }, "48 0F 43 C1"},
        {"cmove rax, rcx", [](X64Emitter& e) { e.cmov_rr(4, 0, 1); }, "48 0F 44 C1"},
        {"cmovne rax, rcx", [](X64Emitter& e) { e.cmov_rr(5, 0, 1); }, "48 0F 45 C1"},
        {"call rax", [](X64Emitter& e) { e.call_r(0); }, "FF D0"},
        {"call rel32", [](X64Emitter& e) { e.call_rel32(-5); }, "E8 FB FF FF FF"},
        {"pxor xmm5, xmm5", [](X64Emitter& e) { e.pxor_xx(5, 5); }, "66 0F EF ED"},
        {"movdqu [rdx+0], xmm5", [](X64Emitter& e) { e.movdqu_mem_x(2, 0, 5); }, "F3 0F 7F AA 00 00 00 00"},
        {"movdqu [rbx+24], xmm5", [](X64Emitter& e) { e.movdqu_mem_x(3, 24, 5); }, "F3 0F 7F AB 18 00 00 00"},
        {"ucomisd xmm0, xmm0", [](X64Emitter& e) { e.ucomisd_xx(0, 0); }, "66 0F 2E C0"},
        {"ucomisd xmm0, [rbx+8]", [](X64Emitter& e) { e.ucomisd_x_mem(0, 3, 8); }, "66 0F 2E 83 08 00 00 00"},
        {"ucomisd xmm0, [r12+8]", [](X64Emitter& e) { e.ucomisd_x_mem(0, 12, 8); },
         "66 41 0F 2E 84 24 08 00 00 00"},
        {"movq xmm0, rax", [](X64Emitter& e) { e.movq_x_r(0, 0); }, "66 48 0F 6E C0"},
        {"movq r8, xmm0", [](X64Emitter& e) { e.movq_r_x(8, 0); }, "66 49 0F 7E C0"},
        {"movq rax, xmm9", [](X64Emitter& e) { e.movq_r_x(0, 9); }, "66 4C 0F 7E C8"},
        {"cvttsd2si eax, [rbx+8]", [](X64Emitter& e) { e.cvttsd2si_r32_mem(0, 3, 8); }, "F2 0F 2C 83 08 00 00 00"},
        {"cvttsd2si ecx, [r12+16]", [](X64Emitter& e) { e.cvttsd2si_r32_mem(1, 12, 16); },
         "F2 41 0F 2C 8C 24 10 00 00 00"},
        {"cvtsi2sd xmm0, edx", [](X64Emitter& e) { e.cvtsi2sd_x_r32(0, 2); }, "F2 0F 2A C2"},
        {"cvtsi2sd xmm1, r9d", [](X64Emitter& e) { e.cvtsi2sd_x_r32(1, 9); }, "F2 41 0F 2A C9"},
        {"div ecx", [](X64Emitter& e) { e.div_r32(1); }, "F7 F1"},
        {"or rax, rcx", [](X64Emitter& e) { e.or_rr(0, 1); }, "48 0B C1"},
        {"or r9, rdx", [](X64Emitter& e) { e.or_rr(9, 2); }, "4C 0B CA"},
        {"div r10d", [](X64Emitter& e) { e.div_r32(10); }, "41 F7 F2"},
        // Out-of-range arguments are truncated into their fields, not checked.
        {"register 17 as rcx", [](X64Emitter& e) { e.mov_rr(17, 0); }, "48 89 C1"},
    };
    // Buffer and emitter are made anew for each row, so rows do not depend on their order. In the
    // last row 17 is binary 10001: the low bits 001 select rcx, bit 3 is clear, and bit 4 has no
    // place to go.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> code;
        // The emitter writes into the caller's vector, which is why code can be read afterwards;
        // declaring the vector first makes it outlive the emitter.
        X64Emitter e(code);
        c.emit(e);
        // EXPECT rather than ASSERT lets the remaining rows run, so one run lists all the
        // encodings that differ.
        EXPECT_EQ(hex(code), c.bytes) << c.name;
    }
}

// A placeholder returns the offset of its rel32 field, counted from the start of the vector and
// not from the instruction. With that offset the four zero bytes can be overwritten once the jump
// target is known.
TEST(X64Emitter, AppendsAndReportsWhereEachRel32FieldSits) {
    // The bytes already present prove that the constructor does not clear the buffer and that
    // offsets include what was there before.
    std::vector<std::uint8_t> code = {0x90, 0x90, 0x90};
    X64Emitter e(code);
    // 0F 85 takes offsets 3 and 4, so the field covers 5 to 8.
    EXPECT_EQ(e.jcc_rel32_placeholder(5), 5u);
    // E9 is a single byte at offset 9, which puts its field at 10 to 13.
    EXPECT_EQ(e.jmp_rel32_placeholder(), 10u);
    e.mov_rr(3, 2);
    EXPECT_EQ(hex(code), "90 90 90 0F 85 00 00 00 00 E9 00 00 00 00 48 89 D3");
}

}  // namespace
