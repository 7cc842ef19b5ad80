/*
 * Turns one range of chunk instructions into a registered block of x86-64 code, or gives up with
 * null. The constructors settle how many window registers the code needs; compile() then emits the
 * prologue, an optional scalar section, the instructions one by one, the nil epilogue, the cold
 * paths and the error exit, in that order. Everything is appended to one shared byte buffer, so a
 * position in it serves as a label. Jumps are recorded while emitting and filled in only once
 * every instruction has its offset.
 */
#include "jit/native_compiler.h"

#include <algorithm>
#include <exception>

#include "jit/native_scratch.h"

namespace {

constexpr int kRax = 0, kRcx = 1, kRdx = 2, kRbx = 3, kRsp = 4, kR8 = 8, kR12 = 12, kR13 = 13;
// Marks an instruction without code; zero would not do, as it is a valid offset.
constexpr std::uint64_t kNone = ~0ull;
constexpr std::int8_t kPersistentWindowSlot = 40;
// The frame below the three pushes: the shadow space and the window slot.
constexpr std::int8_t kFrameBytes = 48;

constexpr int reg_disp(std::uint64_t r) noexcept { return static_cast<int>(8 * r); }

}  // namespace

Win64UnwindSpec native_unwind_spec() {
    Win64UnwindSpec spec;
    // The sizes must match emit_prologue byte for byte: push rbx takes 1, push r12 and push r13
    // take 2 each, and the sub takes 4, together 9.
    spec.prologue_size = 9;
    spec.alloc_offset = 9;
    spec.stack_alloc = kFrameBytes;
    // Each offset is the end of its push, as Win64 unwind codes require: 1, 1+2=3, 3+2=5.
    spec.pushes = {{1, kRbx}, {3, kR12}, {5, kR13}};
    return spec;
}

NativeCompiler::NativeCompiler(const JitChunk& c, const JitFuncInfo& fn, bool is_top)
    : chunk(&c),
      begin(fn.code_start),
      end(fn.code_end),
      top(is_top),
      scratch_base(fn.scratch_base),
      scratch_count(fn.scratch_count),
      reuse_flag_reg(fn.reuse_flag_reg),
      param_count(fn.params.size()) {
    // With scratch registers the window ends where they begin; they are added only if a scalar
    // plan uses them. A record without a register count gets 32.
    std::uint32_t base = fn.scratch_count != 0 ? fn.scratch_base : (fn.nregs != 0 ? fn.nregs : 32u);
    std::uint64_t needed = param_count;
    const long argc_reg = jit_default_arg_count_reg(c, begin, 0, param_count);
    // A register index needs one more register than its value. With 3 parameters and the count in
    // register 6, needed becomes 7.
    if (argc_reg >= 0 && static_cast<std::uint64_t>(argc_reg) + 1 > needed) needed = argc_reg + 1;
    if (reuse_flag_reg != kNoRegister && reuse_flag_reg + 1u > needed) needed = reuse_flag_reg + 1u;
    register_count = needed > base ? static_cast<std::uint32_t>(needed) : base;
}

NativeCompiler::NativeCompiler(const JitChunk& c, std::uint64_t b, std::uint64_t e,
                               std::uint64_t params, std::uint32_t regs, bool method, std::uint16_t base,
                               std::uint16_t count)
    : chunk(&c),
      begin(b),
      end(e),
      scratch_base(base),
      scratch_count(count),
      register_count(regs),
      param_count(params),
      is_method(method ? 1 : 0) {
    // Sized as a function's window: the receiver (for a method), every
    // parameter and the default-argument count register must fit.
    const std::uint64_t receiver = is_method ? 1 : 0;
    // A method with 2 parameters needs 3 registers; if its count register is 3, that grows to 4.
    // The caller's figure is only ever raised.
    std::uint64_t needed = param_count + receiver;
    const long argc_reg = jit_default_arg_count_reg(c, begin, receiver, param_count);
    if (argc_reg >= 0 && static_cast<std::uint64_t>(argc_reg) + 1 > needed) needed = argc_reg + 1;
    if (needed > register_count) register_count = static_cast<std::uint32_t>(needed);
}

NativeCompiler::~NativeCompiler() = default;

void NativeCompiler::emit_prologue() {
    emitter.push_r(kRbx);
    emitter.push_r(kR12);
    emitter.push_r(kR13);
    // The return address, three pushes and this area make 8+24+48=80 bytes, a multiple of 16.
    emitter.sub_r_imm8(kRsp, kFrameBytes);
    if (top) {
        emitter.xor_rr(kRax, kRax);
        emitter.mov_rsp_disp8_r(kPersistentWindowSlot, kRax);     // no persistent window yet
    }
    // The arguments arrive in registers that any call may overwrite, so they move to callee-saved
    // ones, which is why those were pushed first.
    emitter.mov_rr(kR13, kRcx);
    emitter.mov_rr(kRbx, kRdx);
    emitter.mov_rr(kR12, kR8);
}

void NativeCompiler::emit_return_tail() {
    // Undoes the prologue in exact reverse; the add, pops and ret also form an epilogue the Win64
    // unwinder recognises.
    emitter.add_r_imm8(kRsp, kFrameBytes);
    emitter.pop_r(kR13);
    emitter.pop_r(kR12);
    emitter.pop_r(kRbx);
    emitter.ret();
}

void NativeCompiler::emit_return_register(std::uint32_t r) {
    // The load must precede the tail, which restores the caller's rbx and so loses the window.
    emitter.mov_r_mem(kRax, kRbx, reg_disp(r));
    emit_return_tail();
}

void NativeCompiler::emit_epilogue_nil() {
    emitter.mov_ri64(kRax, Value::kNil);
    emit_return_tail();
}


// The bodies of functions, lambdas and methods that lie inside the range
// (the compiler places them where they are defined, behind a jump): they are
// compiled on their own, never run as part of this code.
std::vector<std::uint8_t> NativeCompiler::nested_bodies(std::uint64_t from, std::uint64_t to) const {
    std::vector<std::uint8_t> nested(to - from, 0);
    auto mark = [&](std::uint64_t start, std::uint64_t stop) {
        // A body starting at `from` is the range's own and stays unmarked. For the range 10 to 50,
        // a body 20 to 30 marks entries 10 to 19, while one ending at 60 is ignored.
        if (start <= from || start >= to || stop > to || stop <= start) return;
        std::fill(nested.begin() + static_cast<std::ptrdiff_t>(start - from),
                  nested.begin() + static_cast<std::ptrdiff_t>(stop - from), 1);
    };
    for (const JitFuncInfo& fn : chunk->functions) mark(fn.code_start, fn.code_end);
    for (const JitClassInfo& cls : chunk->classes)
        for (const auto& [name, m] : cls.methods) mark(m.code_start, m.code_end);
    return nested;
}

std::unique_ptr<NativeFunc> NativeCompiler::compile() {
    const std::uint64_t n = chunk->code.size();
    if (begin >= end || end > n) return nullptr;
    if (calls_interpreted_code_often() || builds_strings_in_place() || serves_interpreted_callers_only())
        return nullptr;
    // One entry more than there are instructions, so a jump target just past the last one can
    // still be looked up.
    instruction_offsets.assign(n + 1, kNone);
    compute_definitely_initialized_globals();

    emit_prologue();
    {
        ScalarPlan plan;
        // Having no plan is no failure: the op-by-op code then stands alone. A plan that cannot be
        // emitted, however, fails the whole compile.
        const bool planned = build_scalar_plan(plan);
        if (planned) {
            // The section may need more registers: they are cleared too.
            if (!top && plan.next_scratch > register_count) register_count = plan.next_scratch;
            if (!top) emit_window_clear(&plan);
            if (!emit_scalar_section(plan)) return nullptr;
        }
    }
    const std::vector<std::uint8_t> nested = nested_bodies();
    // A closure may open upvalues on the window, so register words must then always be current and
    // no store may be postponed.
    facts_active_ = !range_makes_closures(begin, end);
    if (facts_active_ && !top) {
        liveness_ = std::make_unique<WindowLiveness>(*chunk, begin, end, register_count);
        defer_active_ = liveness_->valid();
    }
    if (!top) {
        // Where the op-by-op code (and every fallback) begins.
        const std::vector<std::uint8_t> omitted = defer_active_ ? omitted_writes() : std::vector<std::uint8_t>{};
        emit_window_clear(nullptr, defer_active_ ? &omitted : nullptr);
    }
    if (facts_active_) number_facts_reset();
    if (defer_active_) stale_.assign(register_count, 0);
    for (std::uint64_t i = begin; i < end; ++i) {
        if (nested[i - begin]) continue;  // no code, no offset: a jump into it fails the compile
        // The comparison already branched for a jump that the loop has now passed without
        // consuming, for instance inside a skipped body.
        if (fused_index_ >= 0 && static_cast<std::uint64_t>(fused_index_) < i) return nullptr;
        // Runs before the offset is recorded, so these writes belong to the fall-through path and
        // a jump to this instruction lands behind them.
        settle_stale(i);
        instruction_offsets[i] = code.size();
        number_facts_before(i);
        const bool deferred = defers(chunk->code[i]);
        const bool fused = fused_index_ == static_cast<std::int64_t>(i);  // the comparison branched
        if (fused) fused_index_ = -1;
        if (!deferred && !fused && !emit_op(chunk->code[i], i, nullptr)) return nullptr;
        number_facts_after(chunk->code[i], deferred);
    }
    settle_stale_at_end();
    // The facts describe the end of the straight line, while cold paths are entered from
    // elsewhere, so they must not be consulted there.
    facts_active_ = false;
    defer_active_ = false;
    if (fused_index_ >= 0) return nullptr;
    emit_epilogue_nil();  // falling off the end returns nil
    // Cold paths can add jumps of their own, so they come before the patching below.
    emit_cold_paths();
    emit_error_exit();

    for (const auto& [at, target] : jump_patches) {
        if (target >= instruction_offsets.size() || instruction_offsets[target] == kNone) return nullptr;
        // The distance counts from the end of the 4-byte field. With the field at 100 and the
        // target at 40 it is 40-104=-64, stored low byte first as c0 ff ff ff.
        const auto rel = static_cast<std::uint32_t>(instruction_offsets[target] - (at + 4));
        for (int k = 0; k < 4; ++k) code[at + k] = static_cast<std::uint8_t>(rel >> (8 * k));
    }

    auto fn = std::make_unique<NativeFunc>();
    try {
        fn->code = CodeBlock::from_bytes(code, native_unwind_spec());
    } catch (const std::exception&) {
        return nullptr;
    }
    // The prologue was emitted first, so the block's base is the entry.
    fn->entry = reinterpret_cast<JitNativeEntry>(const_cast<std::uint8_t*>(fn->code.base()));
    fn->used_guarded_record_scalar_replacement = used_scalar_plan;
    fn->used_no_alias_record_reuse = used_record_reuse;
    fn->register_count = static_cast<std::int32_t>(register_count);
    // Moving the vector leaves each JitInst at its heap address, so the raw pointers in
    // site_copies stay valid.
    fn->instruction_copies = std::move(instruction_copies);
    fn->site_copies = std::move(site_copies);
    return fn;
}
