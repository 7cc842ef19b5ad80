/*
 * Each method appends the bytes of one instruction in encoding order: legacy prefix, REX, opcode,
 * ModRM, SIB, displacement, immediate. All of them go through emit8 into the caller's vector, so
 * the order of calls is the order of the machine code. A register number is split in two: its low
 * three bits go into ModRM or the opcode byte, and bit 3 goes into a REX prefix. Jumps are written
 * with a zero displacement, and the caller patches it through the returned offset.
 */
#include "jit/x64_emitter.h"

namespace {

// 0x48 is the REX base 0x40 plus the W bit 0x08, which selects 64-bit operands. R and B are ORed
// in on top of it.
constexpr std::uint8_t kRexW = 0x48;
constexpr std::uint8_t kRexR = 0x04;
constexpr std::uint8_t kRexB = 0x01;

constexpr std::uint8_t low3(int r) noexcept { return static_cast<std::uint8_t>(r & 7); }
constexpr bool high(int r) noexcept { return (r & 8) != 0; }
// Mod bits 11 (0xC0) mean that both operands are registers. For mov rax, r9 the reg field is 9 & 7
// = 1 and rm is 0, giving 0xC8; with the REX byte 0x4C the whole instruction is 4C 89 C8.
constexpr std::uint8_t modrm_rr(int reg, int rm) noexcept {
    return static_cast<std::uint8_t>(0xC0 | low3(reg) << 3 | low3(rm));
}

}  // namespace

void X64Emitter::emit8(std::uint8_t v) { code_->push_back(v); }

// Lowest byte first, as x86 stores immediates and displacements: 0x11223344 becomes 44 33 22 11.
void X64Emitter::emit32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) emit8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void X64Emitter::emit64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) emit8(static_cast<std::uint8_t>(v >> (8 * i)));
}

// REX.W with R from the ModRM reg field and B from the rm field (or opcode).
void X64Emitter::rex_w(int reg, int rm) {
    emit8(static_cast<std::uint8_t>(kRexW | (high(reg) ? kRexR : 0) | (high(rm) ? kRexB : 0)));
}

// Opcode 0x89 is the store form, with the source in reg and the destination in rm, so the
// arguments swap places in both rex_w and modrm_rr. The two calls must agree, or the extension bit
// lands on the wrong register.
void X64Emitter::mov_rr(int dst, int src) {
    rex_w(src, dst);
    emit8(0x89);
    emit8(modrm_rr(src, dst));
}

// 0x03 is the load form, with the destination in reg; and, xor and or below use the same layout.
void X64Emitter::add_rr(int dst, int src) {
    rex_w(dst, src);
    emit8(0x03);
    emit8(modrm_rr(dst, src));
}

void X64Emitter::and_rr(int dst, int src) {
    rex_w(dst, src);
    emit8(0x23);
    emit8(modrm_rr(dst, src));
}

void X64Emitter::xor_rr(int dst, int src) {
    rex_w(dst, src);
    emit8(0x33);
    emit8(modrm_rr(dst, src));
}

void X64Emitter::or_rr(int dst, int src) {
    rex_w(dst, src);
    emit8(0x0B);
    emit8(modrm_rr(dst, src));
}

// The left operand sits in rm, so the flags come from lhs - rhs and the condition codes read in
// argument order.
void X64Emitter::cmp_rr(int lhs, int rhs) {
    rex_w(rhs, lhs);
    emit8(0x39);
    emit8(modrm_rr(rhs, lhs));
}

// With REX.W, opcode 0xB8 + r takes a full eight-byte immediate. The instruction is 10 bytes long
// whatever the value, so a caller can rely on its size.
void X64Emitter::mov_ri64(int r, std::uint64_t imm) {
    rex_w(0, r);
    emit8(static_cast<std::uint8_t>(0xB8 + low3(r)));
    emit64(imm);
}

// Mod bits 10 (0x80) announce a disp32. An rm of 4 means that a SIB byte follows, so rsp and r12
// need 0x24 (no index, base 4), and REX.B tells the two apart. With reg 0, base 12 and disp 8 the
// bytes are 84 24 08 00 00 00.
void X64Emitter::mem_disp32(int reg, int base, int disp) {
    emit8(static_cast<std::uint8_t>(0x80 | low3(reg) << 3 | low3(base)));
    if (low3(base) == 4) emit8(0x24);
    emit32(static_cast<std::uint32_t>(disp));
}

void X64Emitter::mov_r_mem(int dst, int base, int disp) {
    rex_w(dst, base);
    emit8(0x8B);
    mem_disp32(dst, base, disp);
}

void X64Emitter::mov_mem_r(int base, int disp, int src) {
    rex_w(src, base);
    emit8(0x89);
    mem_disp32(src, base, disp);
}

// Without REX.W the store is 32 bits wide; 0x41 is a REX with only B set, for bases r8 to r15.
void X64Emitter::mov_mem32_imm32(int base, int disp, std::uint32_t imm) {
    if (high(base)) emit8(0x41);
    emit8(0xC7);
    mem_disp32(0, base, disp);
    emit32(imm);
}

void X64Emitter::mov_mem_simm32(int base, int disp, std::int32_t imm) {
    rex_w(0, base);
    emit8(0xC7);
    mem_disp32(0, base, disp);
    emit32(static_cast<std::uint32_t>(imm));
}

// 0xF8 is register mode with 7 in the reg field, where this opcode group keeps the operation
// number: 7 is cmp.
void X64Emitter::cmp_r_imm32(int r, int imm) {
    rex_w(0, r);
    emit8(0x81);
    emit8(static_cast<std::uint8_t>(0xF8 | low3(r)));
    emit32(static_cast<std::uint32_t>(imm));
}

void X64Emitter::shl_r_imm8(int r, std::uint8_t n) {
    rex_w(0, r);
    emit8(0xC1);
    emit8(static_cast<std::uint8_t>(0xE0 | low3(r)));
    emit8(n);
}

// The 7 passed as reg is no register but the operation number for cmp. The CPU sign-extends the
// immediate to 32 bits.
void X64Emitter::cmp_mem32_imm8(int base, int disp, std::int8_t imm) {
    if (high(base)) emit8(0x41);
    emit8(0x83);
    mem_disp32(7, base, disp);
    emit8(static_cast<std::uint8_t>(imm));
}

void X64Emitter::sub_rr(int dst, int src) {
    rex_w(src, dst);
    emit8(0x29);
    emit8(modrm_rr(src, dst));
}

void X64Emitter::cmp_mem8_imm8(int base, int disp, std::uint8_t imm) {
    if (high(base)) emit8(0x41);
    emit8(0x80);
    mem_disp32(7, base, disp);
    emit8(imm);
}

void X64Emitter::cmp_mem32_imm32(int base, int disp, std::uint32_t imm) {
    if (high(base)) emit8(0x41);
    emit8(0x81);
    mem_disp32(7, base, disp);
    emit32(imm);
}

void X64Emitter::cmp_r_mem(int r, int base, int disp) {
    rex_w(r, base);
    emit8(0x3B);
    mem_disp32(r, base, disp);
}

void X64Emitter::mov_r32_mem(int dst, int base, int disp) {
    if (high(dst) || high(base)) emit8(static_cast<std::uint8_t>(0x40 | (high(dst) ? kRexR : 0) | (high(base) ? kRexB : 0)));
    emit8(0x8B);
    mem_disp32(dst, base, disp);
}

void X64Emitter::imul_rr_imm32(int dst, int src, std::int32_t imm) {
    rex_w(dst, src);
    emit8(0x69);
    emit8(modrm_rr(dst, src));
    emit32(static_cast<std::uint32_t>(imm));
}

void X64Emitter::inc_r(int r) {
    rex_w(0, r);
    emit8(0xFF);
    emit8(static_cast<std::uint8_t>(0xC0 | low3(r)));
}

// Opcode 0xFF is shared: 0 in the reg field is inc, 1 is dec and 2 is an indirect call.
void X64Emitter::dec_mem64(int base, int disp) {
    rex_w(0, base);
    emit8(0xFF);
    mem_disp32(1, base, disp);
}

// 0x44 is mod 01 (disp8) with rm 4, and the SIB byte 0x24 makes rsp the base. The base is fixed,
// so only REX.R can vary: 0x4C for r8 to r15, 0x48 otherwise. The offset must fit -128 to 127.
void X64Emitter::mov_r_rsp_disp8(int r, std::int8_t d) {
    emit8(high(r) ? 0x4C : 0x48);
    emit8(0x8B);
    emit8(static_cast<std::uint8_t>(0x44 | low3(r) << 3));
    emit8(0x24);
    emit8(static_cast<std::uint8_t>(d));
}

void X64Emitter::mov_rsp_disp8_r(std::int8_t d, int r) {
    emit8(high(r) ? 0x4C : 0x48);
    emit8(0x89);
    emit8(static_cast<std::uint8_t>(0x44 | low3(r) << 3));
    emit8(0x24);
    emit8(static_cast<std::uint8_t>(d));
}

// Scalar-double forms: F2, then a REX without W only when a register needs
// its extension bit.
void X64Emitter::sse_mem(std::uint8_t op, int x, int base, int disp) {
    emit8(0xF2);
    if (high(x) || high(base)) emit8(static_cast<std::uint8_t>(0x40 | (high(x) ? kRexR : 0) | (high(base) ? kRexB : 0)));
    emit8(0x0F);
    emit8(op);
    mem_disp32(x, base, disp);
}

void X64Emitter::movsd_x_mem(int x, int base, int disp) { sse_mem(0x10, x, base, disp); }

void X64Emitter::movsd_mem_x(int base, int disp, int x) { sse_mem(0x11, x, base, disp); }

void X64Emitter::xmm_arith_mem(std::uint8_t op, int x, int base, int disp) { sse_mem(op, x, base, disp); }

// A REX without W, only when a register needs its extension bit.
void X64Emitter::rex_opt(int reg, int rm) {
    if (high(reg) || high(rm)) emit8(static_cast<std::uint8_t>(0x40 | (high(reg) ? kRexR : 0) | (high(rm) ? kRexB : 0)));
}

// Push and pop are 64-bit by default, so REX appears only for r8 to r15: r12 gives 41 54.
void X64Emitter::push_r(int r) {
    rex_opt(0, r);
    emit8(static_cast<std::uint8_t>(0x50 + low3(r)));
}

void X64Emitter::pop_r(int r) {
    rex_opt(0, r);
    emit8(static_cast<std::uint8_t>(0x58 + low3(r)));
}

void X64Emitter::ret() { emit8(0xC3); }

void X64Emitter::add_r_imm8(int r, std::int8_t imm) {
    rex_w(0, r);
    emit8(0x83);
    emit8(modrm_rr(0, r));
    emit8(static_cast<std::uint8_t>(imm));
}

void X64Emitter::sub_r_imm8(int r, std::int8_t imm) {
    rex_w(0, r);
    emit8(0x83);
    emit8(modrm_rr(5, r));
    emit8(static_cast<std::uint8_t>(imm));
}

// Group-1 operation /ext with an imm32, on 64 bits (REX.W) or 32.
void X64Emitter::alu_r_imm32(int ext, int r, std::uint32_t imm, bool wide) {
    if (wide)
        rex_w(0, r);
    else
        rex_opt(0, r);
    emit8(0x81);
    emit8(modrm_rr(ext, r));
    emit32(imm);
}

// The first argument is the group-1 operation number: 0 add, 5 sub, 4 and, 7 cmp. The 32-bit and
// also clears the upper half of the register.
void X64Emitter::add_r_imm32(int r, std::int32_t imm) { alu_r_imm32(0, r, static_cast<std::uint32_t>(imm), true); }
void X64Emitter::sub_r_imm32(int r, std::int32_t imm) { alu_r_imm32(5, r, static_cast<std::uint32_t>(imm), true); }
void X64Emitter::and_r32_imm32(int r, std::uint32_t imm) { alu_r_imm32(4, r, imm, false); }
void X64Emitter::cmp_r32_imm32(int r, std::uint32_t imm) { alu_r_imm32(7, r, imm, false); }

void X64Emitter::test_r32_r32(int lhs, int rhs) {
    rex_opt(rhs, lhs);
    emit8(0x85);
    emit8(modrm_rr(rhs, lhs));
}

void X64Emitter::cmp_mem64_imm32(int base, int disp, std::int32_t imm) {
    rex_w(0, base);
    emit8(0x81);
    mem_disp32(7, base, disp);
    emit32(static_cast<std::uint32_t>(imm));
}

void X64Emitter::sub_mem32_imm8(int base, int disp, std::int8_t imm) {
    rex_opt(0, base);
    emit8(0x83);
    mem_disp32(5, base, disp);
    emit8(static_cast<std::uint8_t>(imm));
}

void X64Emitter::cmov_rr(std::uint8_t cc, int dst, int src) {
    rex_w(dst, src);
    emit8(0x0F);
    emit8(static_cast<std::uint8_t>(0x40 | cc));
    emit8(modrm_rr(dst, src));
}

void X64Emitter::call_r(int r) {
    rex_opt(0, r);
    emit8(0xFF);
    emit8(modrm_rr(2, r));
}

// rel counts from the byte after the rel32 field, five bytes past the start of the call.
void X64Emitter::call_rel32(std::int32_t rel) {
    emit8(0xE8);
    emit32(static_cast<std::uint32_t>(rel));
}

// The 0x66 must come before REX, because a REX counts only when it directly precedes the opcode
// bytes.
void X64Emitter::pxor_xx(int dst, int src) {
    emit8(0x66);
    rex_opt(dst, src);
    emit8(0x0F);
    emit8(0xEF);
    emit8(modrm_rr(dst, src));
}

void X64Emitter::movdqu_mem_x(int base, int disp, int x) {
    emit8(0xF3);
    rex_opt(x, base);
    emit8(0x0F);
    emit8(0x7F);
    mem_disp32(x, base, disp);
}

// An unordered compare (a NaN operand) sets ZF, PF and CF together, so afterwards condition 4
// (equal) holds and 7 (above) does not.
void X64Emitter::ucomisd_xx(int lhs, int rhs) {
    emit8(0x66);
    rex_opt(lhs, rhs);
    emit8(0x0F);
    emit8(0x2E);
    emit8(modrm_rr(lhs, rhs));
}

void X64Emitter::ucomisd_x_mem(int x, int base, int disp) {
    emit8(0x66);
    rex_opt(x, base);
    emit8(0x0F);
    emit8(0x2E);
    mem_disp32(x, base, disp);
}

void X64Emitter::movq_x_r(int x, int r) {
    emit8(0x66);
    rex_w(x, r);
    emit8(0x0F);
    emit8(0x6E);
    emit8(modrm_rr(x, r));
}

// The xmm register stays in the reg field here too, although it is now the source; only the
// opcode, 0x7E against 0x6E, turns the direction round.
void X64Emitter::movq_r_x(int r, int x) {
    emit8(0x66);
    rex_w(x, r);
    emit8(0x0F);
    emit8(0x7E);
    emit8(modrm_rr(x, r));
}

// r is a general register in the reg field. No W bit is set, so the result is 32 bits, truncated
// toward zero; NaN or an out-of-range value gives 0x80000000.
void X64Emitter::cvttsd2si_r32_mem(int r, int base, int disp) { sse_mem(0x2C, r, base, disp); }

void X64Emitter::cvtsi2sd_x_r32(int x, int r) {
    emit8(0xF2);
    rex_opt(x, r);
    emit8(0x0F);
    emit8(0x2A);
    emit8(modrm_rr(x, r));
}

// Unsigned division, with the quotient in eax and the remainder in edx. The caller must set edx
// first, usually to zero; a zero divisor or a quotient over 32 bits raises a CPU fault.
void X64Emitter::div_r32(int r) {
    rex_opt(0, r);
    emit8(0xF7);
    emit8(modrm_rr(6, r));
}

// Returns an offset, not a pointer, since the vector may reallocate as it grows. The value to
// patch in is target - (at + 4): with the opcode at 10 and 11, at is 12, and a target of 100 needs
// 84.
std::uint64_t X64Emitter::jcc_rel32_placeholder(std::uint8_t cc) {
    emit8(0x0F);
    emit8(static_cast<std::uint8_t>(0x80 | cc));
    const std::uint64_t at = code_->size();
    emit32(0);
    return at;
}

std::uint64_t X64Emitter::jmp_rel32_placeholder() {
    emit8(0xE9);
    const std::uint64_t at = code_->size();
    emit32(0);
    return at;
}
