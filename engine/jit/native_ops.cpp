// Op-by-op code: each instruction becomes straight-line code, an inline fast
// path behind guards with an entry-point call as its slow path, or a plain
// entry-point call (jit/native_runtime.h). Memory operands always carry a
// 32-bit displacement; values live in the register window (rbx), so nothing
// is kept in machine registers across instructions; a register whose store
// was left out is read where its value is (the constant table, or the
// register it was copied from).
#include <algorithm>
#include <cstddef>
#include <vector>

#include "jit/native_compiler.h"
#include "jit/native_runtime.h"
#include "vm/exec_code.h"
#include "vm/objects.h"
#include "vm/vm.h"
#include "vm/vm_layout.h"
#include "jit/native_codegen.h"
#include "jit/window_step.h"

namespace {

using namespace native_codegen;

bool is_comparison(JitOp op) noexcept { return op >= JitOp::CMP_EQ && op <= JitOp::CMP_GTE; }

bool is_jump(JitOp op) noexcept { return op == JitOp::JUMP || op == JitOp::JUMP_IF_FALSE || op == JitOp::JUMP_IF_TRUE; }

// Instructions whose code reads every register operand through operand().
bool reads_through_operands(JitOp op) noexcept {
    return op == JitOp::MOVE || op == JitOp::RETURN_VAL || window_operator(op);
}

}  // namespace

void NativeCompiler::emit_store_rax(std::uint32_t r) { emitter.mov_mem_r(kRbx, reg_disp(r), kRax); }

void NativeCompiler::patch_here(std::uint64_t at) {
    const auto rel = static_cast<std::uint32_t>(code.size() - (at + 4));
    for (int k = 0; k < 4; ++k) code[at + k] = static_cast<std::uint8_t>(rel >> (8 * k));
}

const JitInst& NativeCompiler::caches_of(std::uint64_t index, const JitInst& in) const noexcept {
    if (cache_code && cache_code->size() == chunk->code.size() && index < cache_code->size() &&
        &in == &chunk->code[index])
        return (*cache_code)[index];
    return in;
}

void NativeCompiler::emit_call(const void* target) {
    emitter.mov_ri64(kRax, reinterpret_cast<std::uint64_t>(target));
    emitter.call_r(kRax);
}

void NativeCompiler::emit_error_check() {
    emitter.cmp_mem8_imm8(kR13, JitVM::pending_error_flag_offset(), 0);
    error_exits_.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
}

// The checked operations with their operands in rcx, rdx (and kind, line)
// set: the VM goes last, [rsp+32] being the fifth argument's slot (no
// inline call's window base lives there between instructions).
void NativeCompiler::emit_checked_binary_call() {
    emitter.mov_rsp_disp8_r(32, kR13);
    emit_call(reinterpret_cast<const void*>(&zevo_jit_checked_binary_held));
    emit_error_check();
}

void NativeCompiler::emit_checked_unary_call() {
    emitter.mov_rr(kR9, kR13);
    emit_call(reinterpret_cast<const void*>(&zevo_jit_checked_unary_held));
    emit_error_check();
}

void NativeCompiler::emit_error_exit() {
    if (error_exits_.empty()) return;
    for (std::uint64_t at : error_exits_) patch_here(at);
    error_exits_.clear();
    emit_epilogue_nil();
}

void NativeCompiler::emit_standard_setup(const JitInst* address) {
    emitter.mov_rr(kRcx, kR13);
    emitter.mov_rr(kRdx, kRbx);
    emitter.mov_ri64(kR8, reinterpret_cast<std::uint64_t>(address));
}

void NativeCompiler::emit_two_operands(const JitInst& in) { emit_operands(operand(in.b), operand(in.c)); }

// rcx and rdx from where the two operands were when their instruction was
// emitted (a slow path after the code no longer knows).
void NativeCompiler::emit_operands(std::pair<int, int> b, std::pair<int, int> c) {
    emitter.mov_r_mem(kRcx, b.first, b.second);
    emitter.mov_r_mem(kRdx, c.first, c.second);
}

// Loads the number at `at` into the 32-bit register r when it is a whole
// number of that range: converted back it must give its own bits (no NaN,
// -0.0, fraction, boxed value or larger number does; cvttsd2si gives
// 0x80000000 for what does not fit). Else jumps to a slow path.
void NativeCompiler::emit_whole_int32(int r, std::pair<int, int> at, std::vector<std::uint64_t>& slow) {
    emitter.cvttsd2si_r32_mem(r, at.first, at.second);
    emitter.cvtsi2sd_x_r32(0, r);
    emitter.movq_r_x(kR8, 0);
    emitter.cmp_r_mem(kR8, at.first, at.second);
    slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
}

// And, or and exclusive or of two whole numbers in the 32-bit range stay
// in that range; everything else takes the checked call.
void NativeCompiler::emit_bitwise(const JitInst& in) {
    const std::pair<int, int> b = operand(in.b);
    const std::pair<int, int> c = operand(in.c);
    std::vector<std::uint64_t> slow;
    emit_whole_int32(kRax, b, slow);
    emit_whole_int32(kRcx, c, slow);
    // Both are zero-extended: the low half of the result is the answer.
    if (in.opcode() == JitOp::BIT_AND)
        emitter.and_rr(kRax, kRcx);
    else if (in.opcode() == JitOp::BIT_OR)
        emitter.or_rr(kRax, kRcx);
    else
        emitter.xor_rr(kRax, kRcx);
    emitter.cvtsi2sd_x_r32(0, kRax);
    emitter.movsd_mem_x(kRbx, reg_disp(in.a), 0);
    const std::uint16_t a = in.a;
    const auto kind = static_cast<std::uint64_t>(static_cast<int>(in.opcode()) - 6);
    const std::uint32_t line = static_cast<std::uint32_t>(line_of(in));
    add_cold(std::move(slow), [this, b, c, a, kind, line] {
        emit_operands(b, c);
        emitter.mov_ri64(kR8, kind);
        emitter.mov_ri64(kR9, line);
        emit_checked_binary_call();
        emit_store_rax(a);
    });
}

// A whole dividend in [0, 2^31) and a whole divisor in [1, 2^31), the
// common case, divide as integers (their remainder is the exact one);
// everything else (signs, fractions, zero, non-numbers) takes the call.
void NativeCompiler::emit_mod(const JitInst& in) {
    const std::pair<int, int> b = operand(in.b);
    const std::pair<int, int> c = operand(in.c);
    std::vector<std::uint64_t> slow;
    emit_whole_int32(kRax, b, slow);
    emitter.test_r32_r32(kRax, kRax);
    slow.push_back(emitter.jcc_rel32_placeholder(kCcSign));
    emit_whole_int32(kRcx, c, slow);
    emitter.test_r32_r32(kRcx, kRcx);
    slow.push_back(emitter.jcc_rel32_placeholder(kCcLessEqual));
    emitter.xor_rr(kRdx, kRdx);
    emitter.div_r32(kRcx);
    emitter.cvtsi2sd_x_r32(0, kRdx);
    emitter.movsd_mem_x(kRbx, reg_disp(in.a), 0);
    const std::uint16_t a = in.a;
    const std::uint32_t line = static_cast<std::uint32_t>(line_of(in));
    add_cold(std::move(slow), [this, b, c, a, line] {
        emit_operands(b, c);
        emitter.mov_ri64(kR8, line);
        emitter.mov_rr(kR9, kR13);
        emit_call(reinterpret_cast<const void*>(&zevo_jit_checked_mod_held));
        emit_error_check();
        emit_store_rax(a);
    });
}

void NativeCompiler::add_cold(std::vector<std::uint64_t> from, std::function<void()> emit) {
    cold_.push_back(ColdPath{std::move(from), code.size(), std::move(emit)});
}

void NativeCompiler::emit_cold_paths() {
    // A slow path may add another (it does not today): index, not iterate.
    for (std::size_t k = 0; k < cold_.size(); ++k) {
        for (std::uint64_t at : cold_[k].from) patch_here(at);
        std::function<void()> emit = std::move(cold_[k].emit);
        emit();
        const std::uint64_t back = emitter.jmp_rel32_placeholder();
        const auto rel = static_cast<std::uint32_t>(cold_[k].resume - (back + 4));
        for (int b = 0; b < 4; ++b) code[back + b] = static_cast<std::uint8_t>(rel >> (8 * b));
    }
    cold_.clear();
}

std::uint64_t NativeCompiler::emit_non_number_jump(int disp) { return emit_non_number_jump_at(kRbx, disp); }

std::uint64_t NativeCompiler::emit_non_number_jump_at(int base, int disp) {
    emitter.mov_r32_mem(kRax, base, disp + 4);  // mov eax, [base + disp + 4]: the upper half
    emitter.and_r32_imm32(kRax, 0x7ffc0000u);
    emitter.cmp_r32_imm32(kRax, 0x7ffc0000u);
    return emitter.jcc_rel32_placeholder(kCcEqual);
}

// x86 gives a NaN with the sign set (0xFFF8...) for inf - inf and the like;
// script code sees only the canonical word, so equal NaNs stay ==.
void NativeCompiler::emit_store_canonical_if_nan(std::uint32_t r) {
    emitter.ucomisd_xx(0, 0);
    const std::uint64_t ordered = emitter.jcc_rel32_placeholder(kCcNotParity);
    emitter.mov_ri64(kRax, Value::kCanonicalNaN);
    emit_store_rax(r);
    const std::uint64_t stored = emitter.jmp_rel32_placeholder();
    patch_here(ordered);
    emitter.movsd_mem_x(kRbx, reg_disp(r), 0);
    patch_here(stored);
}

// A finite number constant (nonzero for a product): with it, the sum,
// difference or product is a NaN only when the other operand is one, and
// then that operand's own (canonical) word.
bool NativeCompiler::nan_only_from_operand(std::uint16_t r, bool product) const noexcept {
    if (!facts_active_ || r >= value_of_.size()) return false;
    const std::int32_t k = value_const_[value_of_[r]];
    if (k < 0) return false;
    const Value c = chunk->constants[static_cast<std::size_t>(k)];
    if (!c.is_num()) return false;
    const double d = c.as_num();
    return d - d == 0 && (!product || d != 0);
}

void NativeCompiler::emit_arith(const JitInst& in, std::uint8_t sse_op, int kind) {
    std::vector<std::uint64_t> slow;
    const auto [bb, bd] = operand(in.b);
    const auto [cb, cd] = operand(in.c);
    if (in.numeric_flag == 0) {
        if (!known_number(in.b)) slow.push_back(emit_non_number_jump_at(bb, bd));
        if (!known_number(in.c)) slow.push_back(emit_non_number_jump_at(cb, cd));
    }
    emitter.movsd_x_mem(0, bb, bd);
    emitter.xmm_arith_mem(sse_op, 0, cb, cd);
    const bool product = sse_op == 0x59;
    if (nan_only_from_operand(in.b, product) || nan_only_from_operand(in.c, product))
        emitter.movsd_mem_x(kRbx, reg_disp(in.a), 0);
    else
        emit_store_canonical_if_nan(in.a);
    if (slow.empty()) return;
    const std::pair<int, int> b{bb, bd}, c{cb, cd};
    const std::uint16_t a = in.a;
    const std::uint64_t line = line_of(in);
    add_cold(std::move(slow), [this, b, c, a, line, kind] {
        emit_operands(b, c);
        if (kind < 0) {
            emitter.mov_ri64(kR8, line);
            emitter.mov_rr(kR9, kR13);
            emit_call(reinterpret_cast<const void*>(&zevo_jit_add_held));
            emit_error_check();
        } else {
            emitter.mov_ri64(kR8, static_cast<std::uint64_t>(kind));
            emitter.mov_ri64(kR9, line);
            emit_checked_binary_call();
        }
        emit_store_rax(a);
    });
}

void NativeCompiler::emit_compare(const JitInst& in, std::uint64_t index) {
    const JitOp op = in.opcode();
    std::vector<std::uint64_t> slow;
    if (!known_number(in.b)) slow.push_back(emit_non_number_jump_at(operand(in.b).first, operand(in.b).second));
    if (!known_number(in.c)) slow.push_back(emit_non_number_jump_at(operand(in.c).first, operand(in.c).second));
    // Greater forms compare b with c, lesser forms c with b, so that an
    // unordered (NaN) result always reads as false.
    const bool greater = op == JitOp::CMP_GT || op == JitOp::CMP_GTE;
    const std::uint16_t first = greater ? in.b : in.c, second = greater ? in.c : in.b;
    emitter.movsd_x_mem(0, operand(first).first, operand(first).second);
    emitter.ucomisd_x_mem(0, operand(second).first, operand(second).second);
    const bool or_equal = op == JitOp::CMP_GTE || op == JitOp::CMP_LTE;
    // The boolean word is needed unless the jump right after branches on
    // the flags and nothing else reads it (the slow path still stores it).
    if (!compare_result_unused(index)) {
        emitter.mov_ri64(kRax, Value::kFalse);
        emitter.mov_ri64(kRcx, Value::kTrue);
        emitter.cmov_rr(or_equal ? kCcAboveEqual : kCcAbove, kRax, kRcx);
        emit_store_rax(in.a);
    }
    // A conditional jump on the result right after it (no other jump lands
    // there) branches on the flags the stores left alone; the jump's own
    // code serves only the slow path.
    const std::uint64_t next = index + 1;
    const JitInst* fused = nullptr;
    if (facts_active_ && next < end && next < chunk->code.size() && !jumps_land_on(next)) {
        const JitInst& jump = chunk->code[next];
        const JitOp jop = jump.opcode();
        if ((jop == JitOp::JUMP_IF_FALSE || jop == JitOp::JUMP_IF_TRUE) && jump.a == in.a) {
            const std::uint8_t taken = jop == JitOp::JUMP_IF_TRUE ? (or_equal ? kCcAboveEqual : kCcAbove)
                                                                  : (or_equal ? kCcBelow : kCcBelowEqual);
            emit_jump(taken, jump.aux, next);
            fused_index_ = static_cast<std::int64_t>(next);
            fused = &jump;
        }
    }
    if (slow.empty()) return;  // both operands are numbers: no slow path
    const std::pair<int, int> b = operand(in.b), c = operand(in.c);
    const std::uint16_t a = in.a;
    const std::uint64_t line = line_of(in);
    add_cold(std::move(slow), [this, b, c, a, line, op, fused, next] {
        emit_operands(b, c);
        emitter.mov_ri64(kR8, static_cast<std::uint64_t>(static_cast<int>(op) - 17));
        emitter.mov_ri64(kR9, line);
        emit_checked_binary_call();
        emit_store_rax(a);
        if (fused) {
            // The conditional jump's own work, on the result.
            emitter.mov_rr(kRcx, kRax);
            emit_call(reinterpret_cast<const void*>(&zevo_jit_truthy));
            emitter.test_r32_r32(kRax, kRax);
            emit_jump(fused->opcode() == JitOp::JUMP_IF_TRUE ? kCcNotEqual : kCcEqual, fused->aux, next);
        }
    });
}

void NativeCompiler::emit_neg(const JitInst& in) {
    const std::uint64_t slow = emit_non_number_jump(reg_disp(in.b));
    emitter.mov_r_mem(kRax, kRbx, reg_disp(in.b));
    emitter.mov_ri64(kRcx, kSignBit);
    emitter.xor_rr(kRax, kRcx);
    emitter.movq_x_r(0, kRax);
    emitter.ucomisd_xx(0, 0);
    const std::uint64_t ordered = emitter.jcc_rel32_placeholder(kCcNotParity);
    emitter.mov_ri64(kRax, Value::kCanonicalNaN);
    patch_here(ordered);
    emit_store_rax(in.a);
    const std::uint64_t done = emitter.jmp_rel32_placeholder();
    patch_here(slow);
    emitter.mov_r_mem(kRcx, kRbx, reg_disp(in.b));
    emitter.mov_ri64(kRdx, kJitNeg);
    emitter.mov_ri64(kR8, line_of(in));
    emit_checked_unary_call();
    emit_store_rax(in.a);
    patch_here(done);
}

void NativeCompiler::emit_global(const JitInst& in, std::uint64_t index, const JitInst* address) {
    const bool load = in.opcode() == JitOp::LOAD_GLOBAL;
    if (top && global_initialized(index, in.aux)) {
        // Every path stored it: the slot exists and is defined.
        emitter.mov_r_mem(kRax, kR13, kGlobalsData);  // afresh: entry points may grow the vector
        if (load) {
            emitter.mov_r_mem(kRax, kRax, reg_disp(static_cast<std::uint64_t>(in.aux)));
            emit_store_rax(in.a);
        } else {
            emitter.mov_r_mem(kRcx, kRbx, reg_disp(in.a));
            emitter.mov_mem_r(kRax, reg_disp(static_cast<std::uint64_t>(in.aux)), kRcx);
        }
        return;
    }
    if (load) {
        // A defined global is read in place; anything else asks the entry
        // point (which raises E100 or reads nil as the flag says).
        std::vector<std::uint64_t> slow;
        const bool direct = in.aux >= 0 && in.aux < (1 << 27);
        if (direct) {
            const auto g = static_cast<std::uint32_t>(in.aux);
            // The VM grows both vectors to the chunk's global names before
            // it runs the chunk, and never shrinks them: only other slots
            // need the bounds.
            const bool named = g < chunk->global_names.size();
            emitter.mov_r_mem(kRax, kR13, kDefinedData);
            if (!named) {
                emitter.mov_r_mem(kRcx, kR13, kDefinedData + 8);
                emitter.sub_rr(kRcx, kRax);
                emitter.cmp_r_imm32(kRcx, static_cast<int>(g));
                slow.push_back(emitter.jcc_rel32_placeholder(kCcBelowEqual));
            }
            emitter.cmp_mem8_imm8(kRax, static_cast<int>(g), 0);
            slow.push_back(emitter.jcc_rel32_placeholder(kCcEqual));
            emitter.mov_r_mem(kRax, kR13, kGlobalsData);
            if (!named) {
                emitter.mov_r_mem(kRcx, kR13, kGlobalsData + 8);
                emitter.sub_rr(kRcx, kRax);
                emitter.cmp_r_imm32(kRcx, static_cast<int>(8 * g));
                slow.push_back(emitter.jcc_rel32_placeholder(kCcBelowEqual));
            }
            emitter.mov_r_mem(kRax, kRax, reg_disp(g));
            emit_store_rax(in.a);
        }
        const std::uint16_t a = in.a;
        const auto ask = [this, address, a] {
            emitter.mov_rr(kRcx, kR13);
            emitter.mov_ri64(kRdx, reinterpret_cast<std::uint64_t>(address));
            emit_call(reinterpret_cast<const void*>(&zevo_jit_load_global_inst));
            emit_error_check();
            emit_store_rax(a);
        };
        if (direct)
            add_cold(std::move(slow), ask);
        else
            ask();
    } else {
        emitter.mov_rr(kRcx, kR13);
        emitter.mov_ri64(kRdx, static_cast<std::uint32_t>(in.aux));
        emitter.mov_r_mem(kR8, kRbx, reg_disp(in.a));
        emit_call(reinterpret_cast<const void*>(&zevo_jit_store_global));
    }
}

bool NativeCompiler::jumps_land_on(std::uint64_t index) {
    if (!jump_targets_known_) {
        jump_targets_.assign(end > begin ? end - begin : 0, 0);
        for (std::uint64_t i = begin; i < end && i < chunk->code.size(); ++i) {
            const JitInst& j = chunk->code[i];
            const JitOp op = j.opcode();
            if (op != JitOp::JUMP && op != JitOp::JUMP_IF_FALSE && op != JitOp::JUMP_IF_TRUE) continue;
            if (j.aux >= 0 && static_cast<std::uint64_t>(j.aux) >= begin && static_cast<std::uint64_t>(j.aux) < end)
                jump_targets_[static_cast<std::uint64_t>(j.aux) - begin] = 1;
        }
        jump_targets_known_ = true;
    }
    return index >= begin && index < end && jump_targets_[index - begin] != 0;
}

void NativeCompiler::emit_safepoint_countdown() {
    emitter.sub_mem32_imm8(kR13, kSafepointCount, 1);
    const std::uint64_t running = emitter.jcc_rel32_placeholder(kCcNotEqual);
    emitter.mov_rr(kRcx, kR13);
    emit_call(reinterpret_cast<const void*>(&zevo_jit_safepoint));
    patch_here(running);
}

// A jump between instructions; a backward one (a loop) passes the
// safepoint countdown first, so allocating loops let the collector run.
void NativeCompiler::emit_jump(std::uint8_t cc, std::int32_t target, std::uint64_t index) {
    const auto to = static_cast<std::uint64_t>(static_cast<std::int64_t>(target));
    if (target >= 0 && to <= index) {
        std::uint64_t skip = 0;
        if (cc != kUnconditional) skip = emitter.jcc_rel32_placeholder(static_cast<std::uint8_t>(cc ^ 1));
        emit_safepoint_countdown();
        jump_patches.emplace_back(emitter.jmp_rel32_placeholder(), to);
        if (cc != kUnconditional) patch_here(skip);
        return;
    }
    // A negative target becomes a huge index, which the patching refuses.
    const std::uint64_t at = cc == kUnconditional ? emitter.jmp_rel32_placeholder() : emitter.jcc_rel32_placeholder(cc);
    jump_patches.emplace_back(at, to);
}

bool NativeCompiler::emit_conditional_jump(const JitInst& in, std::uint64_t index) {
    const bool if_true = in.opcode() == JitOp::JUMP_IF_TRUE;
    const bool fused = index > 0 && index - 1 >= begin && is_comparison(chunk->code[index - 1].opcode()) &&
                       chunk->code[index - 1].a == in.a && !jumps_land_on(index);
    if (fused) {
        // The comparison just ran and left a boolean word.
        emitter.mov_r_mem(kRax, kRbx, reg_disp(in.a));
        emitter.mov_ri64(kRcx, if_true ? Value::kTrue : Value::kFalse);
        emitter.cmp_rr(kRax, kRcx);
        emit_jump(kCcEqual, in.aux, index);
        return true;
    }
    emitter.mov_r_mem(kRcx, kRbx, reg_disp(in.a));
    emit_call(reinterpret_cast<const void*>(&zevo_jit_truthy));
    emitter.test_r32_r32(kRax, kRax);
    emit_jump(if_true ? kCcNotEqual : kCcEqual, in.aux, index);
    return true;
}

// Loads the register word at rbx + disp into `value` and leaves there the
// address of its heap object when it is one of `kind`; otherwise jumps to a
// slow path (added to `slow`). Clobbers `scratch` and r10 (left holding the
// object tag).
void NativeCompiler::emit_object_of_kind(int value, int scratch, int disp, int kind,
                                         std::vector<std::uint64_t>& slow) {
    emitter.mov_r_mem(value, kRbx, disp);
    emitter.mov_ri64(kR10, kObjectTag);
    emitter.mov_rr(scratch, value);
    emitter.and_rr(scratch, kR10);
    emitter.cmp_rr(scratch, kR10);
    slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
    emitter.xor_rr(value, kR10);  // the tag bits are all set: clearing them leaves the address
    emitter.cmp_mem32_imm8(value, kObjectKind, static_cast<std::int8_t>(kind));
    slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
}

// Object, instance, class and slot tests of the word at rbx + disp; each
// failing test jumps to a slow path (positions added to `slow`). Leaves the
// instance's field values pointer in rcx.
void NativeCompiler::emit_object_tests(int disp, const JitClassInfo* cls, std::int32_t slot,
                                       std::vector<std::uint64_t>& slow) {
    // A redefinition can move the field to another slot.
    slow.push_back(emit_class_redefined_jump(cls));
    emit_object_of_kind(kRax, kRcx, disp, GC_INSTANCE, slow);
    emitter.mov_r_mem(kRcx, kRax, kClassRecord);
    emitter.mov_ri64(kR10, reinterpret_cast<std::uint64_t>(cls));
    emitter.cmp_rr(kRcx, kR10);
    slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
    // The cached slot holds only for instances that have that many fields.
    emitter.cmp_mem64_imm32(kRax, kFieldCount, static_cast<std::int32_t>(slot));
    slow.push_back(emitter.jcc_rel32_placeholder(kCcBelowEqual));
    emitter.mov_r_mem(kRcx, kRax, kFieldValues);

}

// Inherited methods share their instructions, whose caches hold whichever
// class ran them last; the receiver (register 0, or a copy just made of it)
// is an instance of the method's own class. The guards hold either way.
bool NativeCompiler::on_receiver(const JitInst& in, std::uint64_t index, std::uint16_t object) {
    if (!receiver_class || in.str < 0 || index >= chunk->code.size() || &in != &chunk->code[index]) return false;
    if (object == 0) return true;
    // Back to the copy of register 0, through straight-line code that leaves
    // the register alone (only a hint: the access's guards decide).
    for (std::uint64_t i = index; i > begin && index - i < 64;) {
        if (jumps_land_on(i)) return false;
        const JitInst& before = chunk->code[--i];
        switch (before.opcode()) {
        case JitOp::MOVE:
            if (before.a == object) return before.b == 0;
            continue;
        case JitOp::DOT_GET:
            if (before.a == object) return false;
            continue;
        case JitOp::DOT_SET: continue;
        default:
            if (before.a == object || before.b == object || before.c == object) return false;
            if (before.opcode() == JitOp::METHOD_CALL || before.opcode() == JitOp::CALL_FUNC ||
                before.opcode() == JitOp::CALL_BUILTIN)
                if (before.a <= object) return false;
            continue;
        }
    }
    return false;
}

std::pair<const JitClassInfo*, std::int32_t> NativeCompiler::field_target(const JitInst& in, std::uint64_t index,
                                                                          std::uint16_t object) {
    if (on_receiver(in, index, object)) {
        auto f = receiver_class->field_index.find(chunk->get_string(in.str));
        if (f != receiver_class->field_index.end() && f->second >= 0) return {receiver_class, f->second};
    }
    const JitInst& caches = caches_of(index, in);
    return {caches.ic_class, caches.ic_slot};
}

// The class the access is compiled for first, then the other classes the
// interpreter's copy of the site met (a site over objects of a few classes
// hits as one over one class does). The receiver of a method compiled for
// its class has that class only.
std::vector<NativeCompiler::FieldWay> NativeCompiler::field_ways(const JitInst& in, std::uint64_t index,
                                                                 std::uint16_t object) {
    std::vector<FieldWay> ways;
    const auto [cls, slot] = field_target(in, index, object);
    if (!cls || slot < 0) return ways;
    ways.push_back({cls, slot});
    if (top || !field_class_sites || on_receiver(in, index, object)) return ways;
    const JitInst& learned = caches_of(index, in);
    if (&learned == &in || learned.op != in.op) return ways;
    const std::uint32_t at = zevo::vm::exec_dict_site(learned);
    if (at >= field_class_sites->size()) return ways;
    const zevo::vm::FieldClassSite& site = (*field_class_sites)[at];
    for (int w = 0; w < zevo::vm::kClassSiteWays; ++w) {
        const JitClassInfo* c = site.cls[w];
        if (!c || site.slot[w] < 0) continue;
        bool known = false;
        for (const FieldWay& way : ways) known |= way.cls == c;
        if (!known) ways.push_back({c, site.slot[w]});
    }
    return ways;
}

void NativeCompiler::emit_field_ways(int disp, const std::vector<FieldWay>& ways, const JitInst* learned,
                                     std::vector<std::uint64_t>& slow, const std::function<void(std::int32_t)>& access) {
    if (ways.size() == 1 && !learned) {
        emit_object_tests(disp, ways[0].cls, ways[0].slot, slow);
        access(ways[0].slot);
        return;
    }
    emit_object_of_kind(kRax, kRcx, disp, GC_INSTANCE, slow);
    emitter.mov_r_mem(kRcx, kRax, kClassRecord);
    std::vector<std::uint64_t> done;
    for (const FieldWay& way : ways) {
        emitter.mov_ri64(kR10, reinterpret_cast<std::uint64_t>(way.cls));
        emitter.cmp_rr(kRcx, kR10);
        const std::uint64_t other = emitter.jcc_rel32_placeholder(kCcNotEqual);
        // A redefinition can move the field to another slot.
        slow.push_back(emit_class_redefined_jump(way.cls));
        emitter.cmp_mem64_imm32(kRax, kFieldCount, way.slot);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcBelowEqual));
        emitter.mov_r_mem(kRcx, kRax, kFieldValues);
        access(way.slot);
        done.push_back(emitter.jmp_rel32_placeholder());
        patch_here(other);
    }
    if (learned) {
        // The class the slow path met last, and its slot (a class
        // definition clears both; a cleared slot exceeds every count).
        emitter.mov_ri64(kR11, reinterpret_cast<std::uint64_t>(learned));
        emitter.cmp_r_mem(kRcx, kR11, kInstClass);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
        emitter.mov_r32_mem(kRdx, kR11, kInstSlot);
        emitter.cmp_r_mem(kRdx, kRax, kFieldCount);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcAboveEqual));
        emitter.mov_r_mem(kRcx, kRax, kFieldValues);
        emitter.shl_r_imm8(kRdx, 3);
        emitter.add_rr(kRcx, kRdx);
        access(0);
    } else {
        slow.push_back(emitter.jmp_rel32_placeholder());
    }
    for (std::uint64_t at : done) patch_here(at);
}

// A field site that may meet classes its caches do not name learns the
// newest of them at run time, on a copy of its instruction (cleared with
// the other site copies when a class is defined). The top level's code is
// not kept where a definition finds it, and a method's receiver has its
// one class.
JitInst* NativeCompiler::learning_field_site(const JitInst& in, std::uint64_t index, std::uint16_t object) {
    if (top || on_receiver(in, index, object)) return nullptr;
    auto copy = std::make_unique<JitInst>(in);
    copy->ic_slot = -1;
    copy->ic_class = nullptr;
    copy->ic_method = nullptr;
    copy->ic_native = nullptr;
    copy->ic_native_regs = 0;
    JitInst* site = copy.get();
    instruction_copies.push_back(std::move(copy));
    site_copies.emplace_back(site, index);
    return site;
}

void NativeCompiler::emit_dot_get(const JitInst& in, std::uint64_t index, const JitInst* address) {
    const std::vector<FieldWay> ways = field_ways(in, index, in.b);
    JitInst* learned = learning_field_site(in, index, in.b);
    std::vector<std::uint64_t> slow;
    const std::uint16_t a = in.a;
    const auto ask = [this, address, learned, a] {
        emit_standard_setup(learned ? learned : address);
        emit_call(learned ? reinterpret_cast<const void*>(&zevo_jit_dot_get_site)
                          : reinterpret_cast<const void*>(&zevo_jit_dot_get));
        emit_error_check();
        emit_store_rax(a);
    };
    if (ways.empty() && !learned) {
        ask();
        return;
    }
    emit_field_ways(reg_disp(in.b), ways, learned, slow, [this, a](std::int32_t slot) {
        emitter.mov_r_mem(kRax, kRcx, reg_disp(static_cast<std::uint64_t>(slot)));
        emit_store_rax(a);
    });
    add_cold(std::move(slow), ask);
}

void NativeCompiler::emit_dot_set(const JitInst& in, std::uint64_t index, const JitInst* address) {
    const std::vector<FieldWay> ways = field_ways(in, index, in.a);
    JitInst* learned = learning_field_site(in, index, in.a);
    std::vector<std::uint64_t> slow;
    const auto ask = [this, address, learned] {
        emit_standard_setup(learned ? learned : address);
        emit_call(learned ? reinterpret_cast<const void*>(&zevo_jit_dot_set_site)
                          : reinterpret_cast<const void*>(&zevo_jit_dot_set));
    };
    if (ways.empty() && !learned) {
        ask();
        return;
    }
    const std::uint16_t b = in.b;
    emit_field_ways(reg_disp(in.a), ways, learned, slow, [this, b](std::int32_t slot) {
        emitter.mov_r_mem(kRdx, kRbx, reg_disp(b));
        emitter.mov_mem_r(kRcx, reg_disp(static_cast<std::uint64_t>(slot)), kRdx);
    });
    add_cold(std::move(slow), ask);
}

// Native code has no closure at hand, so a lambda that captures one of the
// enclosing closure's own upvalues stays interpreted (its upvalue list would
// lose entries and every later index would be off).
bool NativeCompiler::lambda_compilable(const JitInst& in) const noexcept {
    if (in.aux < 0 || static_cast<std::size_t>(in.aux) >= chunk->functions.size()) return false;
    for (const UpvalueDesc& desc : chunk->functions[static_cast<std::size_t>(in.aux)].upvalues)
        if (!desc.is_local) return false;
    return true;
}

// Builtin commands, super calls, upvalues, containers, division, try
// blocks and module loading stay interpreted; so do constants and lambdas
// native code cannot reach.
bool NativeCompiler::refuses(const JitInst& in) const noexcept {
    switch (in.opcode()) {
    case JitOp::LOAD_CONST: return in.aux < 0 || static_cast<std::uint64_t>(in.aux) >= chunk->constants.size();
    case JitOp::MAKE_LAMBDA: return !lambda_compilable(in);
    case JitOp::LOAD_NIL:
    case JitOp::LOAD_BOOL:
    case JitOp::MOVE:
    case JitOp::LOAD_GLOBAL:
    case JitOp::STORE_GLOBAL:
    case JitOp::ADD:
    case JitOp::SUB:
    case JitOp::MUL:
    case JitOp::MOD:
    case JitOp::BIT_AND:
    case JitOp::BIT_OR:
    case JitOp::BIT_XOR:
    case JitOp::LSHIFT:
    case JitOp::RSHIFT:
    case JitOp::CMP_EQ:
    case JitOp::CMP_NEQ:
    case JitOp::CMP_LT:
    case JitOp::CMP_LTE:
    case JitOp::CMP_GT:
    case JitOp::CMP_GTE:
    case JitOp::NEG:
    case JitOp::BIT_NOT:
    case JitOp::LOGICAL_NOT:
    case JitOp::JUMP:
    case JitOp::JUMP_IF_FALSE:
    case JitOp::JUMP_IF_TRUE:
    case JitOp::RETURN_VAL:
    case JitOp::RETURN_NONE:
    case JitOp::HALT:
    case JitOp::DOT_GET:
    case JitOp::DOT_SET:
    case JitOp::PRINT:
    case JitOp::PRINT_NO_NL:
    case JitOp::CALL_FUNC:
    case JitOp::METHOD_CALL:
    case JitOp::DEF_CLASS:
    case JitOp::NOP:
    case JitOp::DEF_FUNC:
    case JitOp::CLOSE_UPVALS: return false;
    default: return true;
    }
}

bool NativeCompiler::emit_op(const JitInst& in, std::uint64_t index, const JitInst* copy) {
    if (refuses(in)) return false;
    // Calls take the address of the instruction: the planned copy, or the
    // chunk's own (whose vector must not move while the code exists).
    const JitInst* address = copy ? copy : (index < chunk->code.size() ? &chunk->code[index] : &in);
    switch (in.opcode()) {
    case JitOp::LOAD_CONST:
        emitter.mov_r_mem(kRax, kR12, reg_disp(static_cast<std::uint64_t>(in.aux)));
        emit_store_rax(in.a);
        return true;
    case JitOp::LOAD_NIL:
        emitter.mov_ri64(kRax, Value::kNil);
        emit_store_rax(in.a);
        return true;
    case JitOp::LOAD_BOOL:
        emitter.mov_ri64(kRax, in.aux != 0 ? Value::kTrue : Value::kFalse);
        emit_store_rax(in.a);
        return true;
    case JitOp::MOVE:
        emitter.mov_r_mem(kRax, operand(in.b).first, operand(in.b).second);
        emit_store_rax(in.a);
        return true;
    case JitOp::LOAD_GLOBAL:
    case JitOp::STORE_GLOBAL: emit_global(in, index, address); return true;
    case JitOp::ADD: emit_arith(in, 0x58, -1); return true;
    case JitOp::SUB: emit_arith(in, 0x5C, kJitSub); return true;
    case JitOp::MUL: emit_arith(in, 0x59, kJitMul); return true;
    case JitOp::MOD: emit_mod(in); return true;
    case JitOp::BIT_AND:
    case JitOp::BIT_OR:
    case JitOp::BIT_XOR: emit_bitwise(in); return true;
    case JitOp::LSHIFT:
    case JitOp::RSHIFT: {
        static_assert(static_cast<int>(JitOp::BIT_AND) - 6 == kJitBitAnd && static_cast<int>(JitOp::RSHIFT) - 6 == kJitShr);
        emit_two_operands(in);
        emitter.mov_ri64(kR8, static_cast<std::uint64_t>(static_cast<int>(in.opcode()) - 6));
        emitter.mov_ri64(kR9, line_of(in));
        emit_checked_binary_call();
        emit_store_rax(in.a);
        return true;
    }
    case JitOp::CMP_EQ:
    case JitOp::CMP_NEQ: {
        // Equal words are equal values, and nil or a boolean equals only its
        // own word: the entry point is left for numbers and strings.
        const bool negate = in.opcode() == JitOp::CMP_NEQ;
        emit_two_operands(in);
        emitter.mov_ri64(kRax, negate ? Value::kFalse : Value::kTrue);
        emitter.cmp_rr(kRcx, kRdx);
        const std::uint64_t same = emitter.jcc_rel32_placeholder(kCcEqual);
        std::uint64_t differ[2];
        for (int k = 0; k < 2; ++k) {
            emitter.mov_rr(kR8, k == 0 ? kRcx : kRdx);
            emitter.mov_ri64(kR10, Value::kNil);
            emitter.sub_rr(kR8, kR10);
            emitter.cmp_r_imm32(kR8, static_cast<int>(Value::kTrue - Value::kNil));
            differ[k] = emitter.jcc_rel32_placeholder(kCcBelowEqual);
        }
        // Two numbers compare as doubles (0 equals -0; an unordered NaN is
        // unequal, equal NaN words were the same word above).
        std::vector<std::uint64_t> not_numbers;
        const auto [bb, bd] = operand(in.b);
        const auto [cb, cd] = operand(in.c);
        if (!known_number(in.b)) not_numbers.push_back(emit_non_number_jump_at(bb, bd));
        if (!known_number(in.c)) not_numbers.push_back(emit_non_number_jump_at(cb, cd));
        emitter.movsd_x_mem(0, bb, bd);
        emitter.ucomisd_x_mem(0, cb, cd);
        emitter.mov_ri64(kRax, negate ? Value::kTrue : Value::kFalse);
        emitter.mov_ri64(kRcx, negate ? Value::kFalse : Value::kTrue);
        const std::uint64_t unordered = emitter.jcc_rel32_placeholder(kCcParity);
        emitter.cmov_rr(kCcEqual, kRax, kRcx);
        patch_here(unordered);
        const std::uint64_t compared = emitter.jmp_rel32_placeholder();
        for (std::uint64_t at : not_numbers) patch_here(at);
        emitter.mov_ri64(kR8, negate ? 1 : 0);
        emit_call(reinterpret_cast<const void*>(&zevo_jit_eq));
        const std::uint64_t done = emitter.jmp_rel32_placeholder();
        patch_here(differ[0]);
        patch_here(differ[1]);
        emitter.mov_ri64(kRax, negate ? Value::kTrue : Value::kFalse);
        patch_here(same);
        patch_here(done);
        patch_here(compared);
        emit_store_rax(in.a);
        return true;
    }
    case JitOp::CMP_LT:
    case JitOp::CMP_LTE:
    case JitOp::CMP_GT:
    case JitOp::CMP_GTE: emit_compare(in, index); return true;
    case JitOp::NEG: emit_neg(in); return true;
    case JitOp::BIT_NOT:
        emitter.mov_r_mem(kRcx, kRbx, reg_disp(in.b));
        emitter.mov_ri64(kRdx, kJitBitNot);
        emitter.mov_ri64(kR8, line_of(in));
        emit_checked_unary_call();
        emit_store_rax(in.a);
        return true;
    case JitOp::LOGICAL_NOT:
        emitter.mov_r_mem(kRcx, kRbx, reg_disp(in.b));
        emit_call(reinterpret_cast<const void*>(&zevo_jit_truthy));
        emitter.test_r32_r32(kRax, kRax);
        emitter.mov_ri64(kRax, Value::kTrue);
        emitter.mov_ri64(kRcx, Value::kFalse);
        emitter.cmov_rr(kCcNotEqual, kRax, kRcx);
        emit_store_rax(in.a);
        return true;
    case JitOp::JUMP: emit_jump(kUnconditional, in.aux, index); return true;
    case JitOp::JUMP_IF_FALSE:
    case JitOp::JUMP_IF_TRUE: return emit_conditional_jump(in, index);
    case JitOp::RETURN_VAL:
        emitter.mov_r_mem(kRax, operand(in.a).first, operand(in.a).second);
        emit_return_tail();
        return true;
    case JitOp::RETURN_NONE:
    case JitOp::HALT:
        emit_epilogue_nil();
        return true;
    case JitOp::DOT_GET:
        if (in.proven_instance && in.ic_slot >= 0 && in.ic_class) return emit_proven_dot_get(in);
        if (in.field_num_guard) return false;
        emit_dot_get(in, index, address);
        return true;
    case JitOp::DOT_SET: emit_dot_set(in, index, address); return true;
    case JitOp::MAKE_LAMBDA:
        emit_standard_setup(address);
        emit_call(reinterpret_cast<const void*>(&zevo_jit_make_lambda));
        emit_store_rax(in.a);
        return true;
    case JitOp::PRINT:
    case JitOp::PRINT_NO_NL:
        emit_standard_setup(address);
        emitter.mov_ri64(kR9, in.opcode() == JitOp::PRINT ? 1 : 0);
        emit_call(reinterpret_cast<const void*>(&zevo_jit_print));
        return true;
    case JitOp::CALL_FUNC: emit_call_func(in, index, address); return true;
    case JitOp::METHOD_CALL: emit_method_call(in, index, address); return true;
    case JitOp::DEF_CLASS:
        emit_standard_setup(address);
        emit_call(reinterpret_cast<const void*>(&zevo_jit_def_class));
        emit_error_check();
        return true;
    case JitOp::NOP:
    case JitOp::DEF_FUNC:  // the interpreter does nothing for it either
        return true;
    case JitOp::CLOSE_UPVALS: {
        // Only a closure of this code opens upvalues on the window, so the
        // list is empty unless one was made.
        emitter.mov_r_mem(kRcx, kR13, static_cast<int>(vm_layout::kOpenUpvalues));
        emitter.cmp_r_mem(kRcx, kR13, static_cast<int>(vm_layout::kOpenUpvalues) + 8);
        const std::uint64_t none_open = emitter.jcc_rel32_placeholder(kCcEqual);
        emitter.mov_rr(kRcx, kR13);
        emitter.mov_ri64(kRdx, static_cast<std::uint64_t>(reg_disp(in.a)));
        emitter.add_rr(kRdx, kRbx);
        emit_call(reinterpret_cast<const void*>(&zevo_jit_close_upvalues));
        patch_here(none_open);
        return true;
    }
    default: return false;  // refused above
    }
}

// Registers known to hold numbers at the instruction being emitted: a
// register holds a value (MOVE copies it), and a value is known to be a
// number when it came from a number constant or from an operation whose
// result is always one, or when it passed an operation that raises for
// anything else. Facts last until the next jump target, and exist only
// where no closure can capture the window's registers (no MAKE_LAMBDA in
// the range), so no callee writes them behind the code.
void NativeCompiler::number_facts_reset() {
    value_of_.resize(register_count);
    value_home_.resize(register_count);
    for (std::uint32_t r = 0; r < register_count; ++r) {
        value_of_[r] = r;
        value_home_[r] = static_cast<std::int32_t>(r);
    }
    value_number_.assign(register_count, 0);
    value_const_.assign(register_count, -1);
}

void NativeCompiler::number_facts_before(std::uint64_t index) {
    if (facts_active_ && jumps_land_on(index)) number_facts_reset();
}

void NativeCompiler::number_facts_after(const JitInst& in, bool deferred) {
    if (!facts_active_) return;
    if (defer_active_) {
        const int w = jit_instruction_write(in);
        if (w >= 0 && static_cast<std::uint32_t>(w) < stale_.size()) stale_[w] = deferred ? 1 : 0;
    }
    const auto learn = [&](std::uint16_t r) {
        if (r < value_of_.size()) value_number_[value_of_[r]] = 1;
    };
    const auto fresh = [&](bool number) {
        if (in.a >= value_of_.size()) return;
        value_of_[in.a] = static_cast<std::uint32_t>(value_number_.size());
        value_number_.push_back(number ? 1 : 0);
        value_const_.push_back(-1);
        value_home_.push_back(deferred ? -1 : static_cast<std::int32_t>(in.a));
    };
    switch (in.opcode()) {
    case JitOp::STORE_GLOBAL:
    case JitOp::DOT_SET:
    case JitOp::JUMP:
    case JitOp::JUMP_IF_FALSE:
    case JitOp::JUMP_IF_TRUE:
    case JitOp::RETURN_VAL:
    case JitOp::RETURN_NONE:
    case JitOp::HALT:
    case JitOp::NOP:
    case JitOp::DEF_FUNC:
    case JitOp::PRINT:
    case JitOp::PRINT_NO_NL:
    case JitOp::DEF_CLASS:
    case JitOp::CLOSE_UPVALS: return;
    case JitOp::MOVE:
        if (in.a >= value_of_.size()) return;
        if (in.b < value_of_.size()) {
            // A copy left unstored reads the source's word while that holds it.
            if (deferred && !stale_[in.b]) value_home_[value_of_[in.b]] = in.b;
            value_of_[in.a] = value_of_[in.b];
        } else {
            fresh(false);
        }
        return;
    case JitOp::LOAD_CONST: {
        const bool valid = in.aux >= 0 && static_cast<std::uint64_t>(in.aux) < chunk->constants.size();
        fresh(valid && chunk->constants[static_cast<std::size_t>(in.aux)].is_num());
        if (valid && in.a < value_of_.size() && in.aux < (1 << 27)) value_const_.back() = in.aux;
        return;
    }
    // Their entry points raise unless both operands are numbers; the
    // result is a number (a boolean for the comparisons).
    case JitOp::SUB:
    case JitOp::MUL:
    case JitOp::MOD:
    case JitOp::BIT_AND:
    case JitOp::BIT_OR:
    case JitOp::BIT_XOR:
    case JitOp::LSHIFT:
    case JitOp::RSHIFT:
        learn(in.b);
        learn(in.c);
        fresh(true);
        return;
    case JitOp::CMP_LT:
    case JitOp::CMP_LTE:
    case JitOp::CMP_GT:
    case JitOp::CMP_GTE:
        learn(in.b);
        learn(in.c);
        fresh(false);
        return;
    case JitOp::NEG:
    case JitOp::BIT_NOT:
        learn(in.b);
        fresh(true);
        return;
    default: fresh(false); return;
    }
}

bool NativeCompiler::known_number(std::uint16_t r) const noexcept {
    return facts_active_ && r < value_of_.size() && value_number_[value_of_[r]] != 0;
}

bool NativeCompiler::defers(const JitInst& in) const noexcept {
    if (!defer_active_) return false;
    if (in.opcode() == JitOp::LOAD_CONST)
        return in.a < register_count && in.aux >= 0 && in.aux < (1 << 27) &&
               static_cast<std::uint64_t>(in.aux) < chunk->constants.size();
    if (in.opcode() == JitOp::MOVE) return in.a < register_count && in.b < register_count && in.a != in.b;
    return false;
}

std::pair<int, int> NativeCompiler::operand(std::uint16_t r) const noexcept {
    if (!defer_active_ || r >= stale_.size() || !stale_[r]) return {kRbx, reg_disp(r)};
    const std::uint32_t v = value_of_[r];
    if (value_const_[v] >= 0) return {kR12, reg_disp(static_cast<std::uint64_t>(value_const_[v]))};
    // settle_stale writes a copy out before its source changes.
    return {kRbx, reg_disp(static_cast<std::uint64_t>(value_home_[v]))};
}

void NativeCompiler::flush_stale(std::uint16_t r) {
    const auto [base, disp] = operand(r);
    emitter.mov_r_mem(kRax, base, disp);
    emit_store_rax(r);
    stale_[r] = 0;
}

// Before the code of instruction `index`: a register whose store was left
// out is written now when something may read its word (a label, a jump,
// the instruction itself reading the window, a write to the register its
// value is read from), and forgotten when nothing reads it again.
void NativeCompiler::settle_stale(std::uint64_t index) {
    if (!defer_active_) return;
    const JitInst& in = chunk->code[index];
    const JitOp op = in.opcode();
    const bool label = jumps_land_on(index);
    const bool through = reads_through_operands(op);
    // A comparison may branch itself to the jump's target.
    const bool branches = is_comparison(op) && index + 1 < end && is_jump(chunk->code[index + 1].opcode());
    const int w = jit_instruction_write(in);
    // A return leaves the last straight line's values in the window, as
    // the op-by-op code would.
    const bool exits = op == JitOp::RETURN_VAL || op == JitOp::RETURN_NONE || op == JitOp::HALT;
    for (std::uint32_t r = 0; r < stale_.size(); ++r) {
        if (!stale_[r]) continue;
        if (exits) {
            flush_stale(static_cast<std::uint16_t>(r));
            continue;
        }
        if (!liveness_->live_before(index, r)) {
            stale_[r] = 0;  // its word keeps an older value, or the cleared one
            continue;
        }
        const std::uint32_t v = value_of_[r];
        bool keep = !label && !is_jump(op) && (through || !jit_instruction_reads(in, r));
        if (keep && branches && liveness_->live_before(index + 1, r)) keep = false;
        if (keep && w >= 0 && value_const_[v] < 0 && value_home_[v] == w && static_cast<std::uint32_t>(w) != r) keep = false;
        if (!keep) flush_stale(static_cast<std::uint16_t>(r));
    }
}

void NativeCompiler::settle_stale_at_end() {
    if (!defer_active_) return;
    for (std::uint32_t r = 0; r < stale_.size(); ++r)
        if (stale_[r]) flush_stale(static_cast<std::uint16_t>(r));
}

bool NativeCompiler::compare_result_unused(std::uint64_t index) {
    if (!defer_active_ || index >= chunk->code.size()) return false;
    const JitInst& in = chunk->code[index];
    const JitOp op = in.opcode();
    if (op != JitOp::CMP_LT && op != JitOp::CMP_LTE && op != JitOp::CMP_GT && op != JitOp::CMP_GTE) return false;
    const std::uint64_t next = index + 1;
    if (next + 1 >= end || jumps_land_on(next)) return false;
    const JitInst& jump = chunk->code[next];
    if ((jump.opcode() != JitOp::JUMP_IF_FALSE && jump.opcode() != JitOp::JUMP_IF_TRUE) || jump.a != in.a) return false;
    return jump.aux >= 0 && !liveness_->live_before(static_cast<std::uint64_t>(jump.aux), in.a) &&
           !liveness_->live_before(next + 1, in.a);
}

std::vector<std::uint8_t> NativeCompiler::omitted_writes() {
    std::vector<std::uint8_t> omitted(end - begin, 0);
    for (std::uint64_t i = begin; i < end; ++i)
        omitted[i - begin] = defers(chunk->code[i]) || compare_result_unused(i) ? 1 : 0;
    return omitted;
}
