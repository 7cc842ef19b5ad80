// Appends x86-64 encodings to a byte vector: exactly the instruction forms
// the native compiler uses, one operation each. No instruction selection and
// no labels; a jump placeholder returns where its rel32 field sits so the
// caller can patch it.
//
// Registers: 0 rax, 1 rcx, 2 rdx, 3 rbx, 4 rsp, 5 rbp, 6 rsi, 7 rdi, 8-15
// r8-r15 (xmm0-15 likewise). Memory operands always take a 32-bit
// displacement, so no base register is special except rsp/r12, which need
// the SIB byte 0x24. Arguments are not checked: out-of-range numbers are
// truncated into their fields.
#pragma once

#include <cstdint>
#include <vector>

class X64Emitter {
public:
    explicit X64Emitter(std::vector<std::uint8_t>& code) noexcept : code_(&code) {}

    void emit8(std::uint8_t v);
    void emit32(std::uint32_t v);

    void mov_rr(int dst, int src);   // mov dst, src
    void add_rr(int dst, int src);   // add dst, src
    void and_rr(int dst, int src);   // and dst, src
    void xor_rr(int dst, int src);   // xor dst, src
    void or_rr(int dst, int src);    // or dst, src
    void cmp_rr(int lhs, int rhs);   // cmp lhs, rhs
    void sub_rr(int dst, int src);   // sub dst, src
    void mov_ri64(int r, std::uint64_t imm);
    void mov_r_mem(int dst, int base, int disp);  // mov dst, [base + disp32]
    void mov_mem_r(int base, int disp, int src);  // mov [base + disp32], src
    void mov_mem_simm32(int base, int disp, std::int32_t imm);  // mov qword [base + disp32], imm32 (sign-extended)
    void mov_mem32_imm32(int base, int disp, std::uint32_t imm);  // mov dword [base + disp32], imm32
    // ModRM, SIB and disp32 of a memory operand whose prefix and opcode the
    // caller has emitted.
    void mem_disp32(int reg, int base, int disp);
    void cmp_r_imm32(int r, int imm);
    void shl_r_imm8(int r, std::uint8_t n);
    void cmp_mem32_imm8(int base, int disp, std::int8_t imm);  // cmp dword [base + disp32], imm8
    void cmp_mem8_imm8(int base, int disp, std::uint8_t imm);  // cmp byte [base + disp32], imm8
    void cmp_mem32_imm32(int base, int disp, std::uint32_t imm);  // cmp dword [base + disp32], imm32
    void cmp_r_mem(int r, int base, int disp);          // cmp r, [base + disp32]
    void mov_r32_mem(int dst, int base, int disp);      // mov dst32, [base + disp32] (zero-extends)
    void imul_rr_imm32(int dst, int src, std::int32_t imm);  // imul dst, src, imm32
    void inc_r(int r);                                  // inc r
    void dec_mem64(int base, int disp);                 // dec qword [base + disp32]
    void mov_r_rsp_disp8(int r, std::int8_t d);  // mov r, [rsp + d]
    void mov_rsp_disp8_r(std::int8_t d, int r);  // mov [rsp + d], r
    void movsd_x_mem(int x, int base, int disp);
    void movsd_mem_x(int base, int disp, int x);
    // op: 0x58 addsd, 0x59 mulsd, 0x5C subsd.
    void xmm_arith_mem(std::uint8_t op, int x, int base, int disp);
    void push_r(int r);
    void pop_r(int r);
    void ret();
    void add_r_imm8(int r, std::int8_t imm);    // add r, imm8 (sign-extended)
    void sub_r_imm8(int r, std::int8_t imm);    // sub r, imm8 (sign-extended)
    void add_r_imm32(int r, std::int32_t imm);  // add r, imm32 (sign-extended)
    void sub_r_imm32(int r, std::int32_t imm);  // sub r, imm32 (sign-extended)
    void and_r32_imm32(int r, std::uint32_t imm);  // and r32, imm32
    void cmp_r32_imm32(int r, std::uint32_t imm);  // cmp r32, imm32
    void test_r32_r32(int lhs, int rhs);           // test lhs32, rhs32
    void cmp_mem64_imm32(int base, int disp, std::int32_t imm);  // cmp qword [base + disp32], imm32
    void sub_mem32_imm8(int base, int disp, std::int8_t imm);    // sub dword [base + disp32], imm8
    void cmov_rr(std::uint8_t cc, int dst, int src);  // cmovcc dst, src (cc as for jcc)
    void call_r(int r);                               // call r
    void call_rel32(std::int32_t rel);                // call rel32 (from the next instruction)
    void pxor_xx(int dst, int src);
    void movdqu_mem_x(int base, int disp, int x);  // movdqu [base + disp32], x
    void ucomisd_xx(int lhs, int rhs);
    void ucomisd_x_mem(int x, int base, int disp);  // ucomisd x, [base + disp32]
    void movq_x_r(int x, int r);                    // movq x, r
    void movq_r_x(int r, int x);                    // movq r, x
    void cvttsd2si_r32_mem(int r, int base, int disp);  // cvttsd2si r32, qword [base + disp32]
    void cvtsi2sd_x_r32(int x, int r);                  // cvtsi2sd x, r32
    void div_r32(int r);                                // div r32 (edx:eax by r32)
    // cc: 2 below, 3 above or equal, 4 equal, 5 not equal, 7 above.
    std::uint64_t jcc_rel32_placeholder(std::uint8_t cc);
    std::uint64_t jmp_rel32_placeholder();

private:
    void emit64(std::uint64_t v);
    void rex_w(int reg, int rm);
    void sse_mem(std::uint8_t op, int x, int base, int disp);
    void rex_opt(int reg, int rm);
    void alu_r_imm32(int ext, int r, std::uint32_t imm, bool wide);

    std::vector<std::uint8_t>* code_;
};
