// Code of CALL_FUNC and METHOD_CALL. Every form ends in the entry-point call
// (zevo_jit_call, zevo_jit_method_call), which is always right; the inline
// forms in front of it are guarded by what the caches learned and fall
// back to it whenever a guard fails.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "jit/native_codegen.h"
#include "jit/native_compiler.h"
#include "jit/native_runtime.h"
#include "jit/native_scratch.h"
#include "jit/window_clear.h"
#include "vm/exec_code.h"

namespace {

using namespace native_codegen;

constexpr const char* kFieldInitializer = "\x1F" "field_init";
constexpr int kWindowSlot = 32;  // [rsp+32]: the base of the window an inline call pushed
constexpr int kPersistentWindowSlot = 40;  // [rsp+40]: the top level's kept window, 0 for none
constexpr int kOpenUpvaluesBegin = static_cast<int>(vm_layout::kOpenUpvalues);
constexpr int kOpenUpvaluesEnd = kOpenUpvaluesBegin + 8;
static_assert(sizeof(std::vector<GCUpvalue*>) == 24, "begin and end pointers lead the vector");
constexpr int kFrameBytes = static_cast<int>(vm_layout::kFrameSize);
constexpr int frame_field(std::size_t field) noexcept { return kFrameRecords + static_cast<int>(field); }

// catch_reg 0 and ret_reg kNoRegister, as one 32-bit word over both.
constexpr std::uint32_t kNoCatchNoReturn = static_cast<std::uint32_t>(kNoRegister) << 16;
static_assert(vm_layout::kFrameRetReg == vm_layout::kFrameCatchReg + 2);

}  // namespace

void NativeCompiler::emit_entry_call(const void* entry, const JitInst& in, const JitInst* address) {
    emit_standard_setup(address);
    emit_call(entry);
    emit_error_check();
    emit_store_rax(in.a);
}

// A plain-constructor class (the interpreter cached class and constructor)
// whose first aux fields are the constructor's parameters in order: built
// by one call. The callee register holds nil for a class; anything else
// (the name rebound to a function) takes the ordinary call.
bool NativeCompiler::emit_constructor_shortcut(const JitInst& in, const JitInst& caches, const JitInst* address) {
    const JitClassInfo* cls = caches.ic_class;
    const JitMethodInfo* ctor = caches.ic_method;
    if (!cls || !ctor || caches.ic_native || (in.aux != 2 && in.aux != 3)) return false;
    const auto argc = static_cast<std::size_t>(in.aux);
    if (ctor->params.size() != argc || cls->field_defaults.size() < argc) return false;
    // Initializers of its own or of a parent must run: the ordinary call.
    if (!cls->parent.empty() || cls->methods.count(kFieldInitializer) != 0) return false;
    for (std::size_t m = 0; m < argc; ++m) {
        auto f = cls->field_index.find(ctor->params[m]);
        if (f == cls->field_index.end() || f->second != static_cast<std::int32_t>(m)) return false;
    }
    const auto arg = [&](std::size_t m) { return reg_disp(static_cast<std::uint16_t>(in.c + m)); };
    // A redefinition may bring another constructor or field order: the
    // ordinary call then looks the class up by name.
    const std::uint64_t redefined = emit_class_redefined_jump(cls);
    emitter.mov_r_mem(kRax, kRbx, reg_disp(in.b));
    emitter.mov_ri64(kRcx, Value::kNil);
    emitter.cmp_rr(kRax, kRcx);
    const std::uint64_t slow = emitter.jcc_rel32_placeholder(kCcNotEqual);
    const auto record = reinterpret_cast<std::uint64_t>(cls);
    if (cls->field_defaults.size() == argc) {
        emitter.mov_ri64(kRcx, record);
        emitter.mov_r_mem(kRdx, kRbx, arg(0));
        emitter.mov_r_mem(kR8, kRbx, arg(1));
        if (argc == 3) emitter.mov_r_mem(kR9, kRbx, arg(2));
        emit_call(argc == 2 ? reinterpret_cast<const void*>(&zevo_jit_construct_exact2)
                            : reinterpret_cast<const void*>(&zevo_jit_construct_exact3));
    } else {
        emitter.mov_rr(kRcx, kR13);
        emitter.mov_ri64(kRdx, record);
        emitter.mov_r_mem(kR8, kRbx, arg(0));
        emitter.mov_r_mem(kR9, kRbx, arg(1));
        if (argc == 3) {
            emitter.mov_r_mem(kR10, kRbx, arg(2));
            emitter.mov_rsp_disp8_r(32, kR10);  // the fifth argument
        }
        emit_call(argc == 2 ? reinterpret_cast<const void*>(&zevo_jit_construct_plain2)
                            : reinterpret_cast<const void*>(&zevo_jit_construct_plain3));
    }
    emit_store_rax(in.a);
    const std::uint64_t done = emitter.jmp_rel32_placeholder();
    patch_here(slow);
    patch_here(redefined);
    emit_entry_call(reinterpret_cast<const void*>(&zevo_jit_call), in, address);
    patch_here(done);
    return true;
}

std::uint64_t NativeCompiler::emit_class_redefined_jump(const JitClassInfo* cls) {
    emitter.mov_ri64(kR10, reinterpret_cast<std::uint64_t>(&cls->generation));
    emitter.cmp_mem32_imm32(kR10, 0, cls->generation);
    return emitter.jcc_rel32_placeholder(kCcNotEqual);
}

// What the call sites learned: the interpreter's copy when it ran the site,
// else what the native call paths stored in the instruction itself.
const JitInst& NativeCompiler::call_caches(std::uint64_t index, const JitInst& in) const noexcept {
    const JitInst& learned = caches_of(index, in);
    return learned.ic_class || learned.ic_method || learned.ic_native ? learned : in;
}

void NativeCompiler::emit_clear_dynamic_frame() {
    emitter.pxor_xx(5, 5);
    emitter.mov_rr(kR8, kRcx);
    emitter.cmp_r_imm32(kR8, 2);
    const std::uint64_t tail = emitter.jcc_rel32_placeholder(kCcBelow);
    const std::uint64_t loop = code.size();
    emitter.movdqu_mem_x(kRdx, 0, 5);
    emitter.add_r_imm32(kRdx, 16);
    emitter.sub_r_imm32(kR8, 2);
    emitter.cmp_r_imm32(kR8, 2);
    const std::uint64_t again = emitter.jcc_rel32_placeholder(kCcAboveEqual);
    const auto back = static_cast<std::uint32_t>(loop - (again + 4));
    for (int k = 0; k < 4; ++k) code[again + k] = static_cast<std::uint8_t>(back >> (8 * k));
    patch_here(tail);
    emitter.cmp_r_imm32(kR8, 0);
    const std::uint64_t none = emitter.jcc_rel32_placeholder(kCcEqual);
    emitter.xor_rr(kRax, kRax);
    emitter.mov_mem_r(kRdx, 0, kRax);
    patch_here(none);
}

void NativeCompiler::emit_window_clear(const ScalarPlan* plan, const std::vector<std::uint8_t>* omitted) {
    emit_register_clear(window_clear_set(plan, omitted));
}

std::vector<std::uint16_t> NativeCompiler::window_clear_set(const ScalarPlan* plan,
                                                            const std::vector<std::uint8_t>* omitted) const {
    const std::uint64_t receiver = is_method ? 1 : 0;
    std::vector<std::uint8_t> written(register_count, 0);
    const auto mark = [&](std::uint64_t r) {
        if (r < written.size()) written[r] = 1;
    };
    for (std::uint64_t r = 0; r < param_count + receiver; ++r) mark(r);
    const long argc_reg = jit_default_arg_count_reg(*chunk, begin, static_cast<std::uint16_t>(receiver), param_count);
    if (argc_reg >= 0) mark(static_cast<std::uint64_t>(argc_reg));
    if (reuse_flag_reg != kNoRegister) mark(reuse_flag_reg);
    if (!plan) return jit_window_registers_to_clear(*chunk, begin, end, register_count, written, omitted);
    std::vector<std::uint16_t> clear;
    {
        // The scalar section runs straight through to its return; its
        // guards and fallbacks enter the op-by-op code at its start, which
        // clears its own registers there. A section with jumps of its own
        // (they land inside the op-by-op code) clears every register.
        JitChunk section;
        bool jumps = false;
        for (const ScalarPlannedOp& op : plan->operations) {
            const JitOp o = op.instruction.opcode();
            jumps |= o == JitOp::JUMP || o == JitOp::JUMP_IF_FALSE || o == JitOp::JUMP_IF_TRUE;
            section.code.push_back(op.instruction);
        }
        section.code.push_back(JitInst(JitOp::RETURN_VAL, plan->result_reg, 0, 0, 0, -1, 0));
        std::vector<std::uint16_t> more;
        if (jumps) {
            for (std::uint32_t r = 0; r < register_count; ++r)
                if (!written[r]) more.push_back(static_cast<std::uint16_t>(r));
        } else {
            more = jit_window_registers_to_clear(section, 0, section.code.size(), register_count, written);
        }
        // The entry guards read their registers first.
        for (const ScalarInstanceGuard& g : plan->instance_guards)
            if (g.reg >= written.size() || !written[g.reg]) more.push_back(g.reg);
        for (const ScalarNumberGuard& g : plan->number_guards)
            if (g.reg >= written.size() || !written[g.reg]) more.push_back(g.reg);
        clear.insert(clear.end(), more.begin(), more.end());
        std::sort(clear.begin(), clear.end());
        clear.erase(std::unique(clear.begin(), clear.end()), clear.end());
        while (!clear.empty() && clear.back() >= register_count) clear.pop_back();
    }
    return clear;
}

void NativeCompiler::emit_register_clear(const std::vector<std::uint16_t>& clear) {
    if (clear.empty()) return;
    emitter.pxor_xx(5, 5);
    for (std::size_t i = 0; i < clear.size();) {
        std::size_t run = 1;
        while (i + run < clear.size() && clear[i + run] == clear[i] + run) ++run;
        const std::uint64_t first = clear[i];
        if (run > 16) {
            // Long runs take the loop (rcx, rdx and r8 are free after the prologue).
            emitter.mov_rr(kRdx, kRbx);
            emitter.add_r_imm32(kRdx, reg_disp(first));
            emitter.mov_ri64(kRcx, run);
            emit_clear_dynamic_frame();
        } else {
            std::size_t k = 0;
            for (; k + 1 < run; k += 2) {
                emitter.movdqu_mem_x(kRbx, reg_disp(first + k), 5);
            }
            if (k < run) emitter.mov_mem_simm32(kRbx, reg_disp(first + k), 0);
        }
        i += run;
    }
}

// Pushes a window of rcx registers (`size` when known at compile time) and
// a frame record for it (the callee's closure in r8, or `method`): jumps to
// a slow path (added to `slow`) while nothing is pushed when no record is
// free or the window does not fit. The caller's record notes the calling instruction. Leaves rdx at
// the window and its base index at [rsp+32]; the callee's entry clears it.
// A persistent window ([rsp+40], the top level's one reuse site) is pushed
// once and taken again while it is still the topmost window of the same
// size.
void NativeCompiler::emit_push_activation(std::uint64_t index, std::uint64_t start, std::uint64_t stop,
                                          const JitMethodInfo* method, std::vector<std::uint64_t>& slow,
                                          bool persistent, std::int64_t size) {
    emitter.mov_r_mem(kRax, kR13, kFrameCount);
    emitter.cmp_r_imm32(kRax, static_cast<int>(JitVM::kMaxFrames));
    slow.push_back(emitter.jcc_rel32_placeholder(kCcAboveEqual));
    std::uint64_t have = 0;
    if (persistent) {
        emitter.mov_r_rsp_disp8(kR9, kPersistentWindowSlot);
        emitter.cmp_r_imm32(kR9, 0);
        const std::uint64_t fresh = emitter.jcc_rel32_placeholder(kCcEqual);
        emitter.mov_rr(kR10, kR9);
        emitter.add_rr(kR10, kRcx);
        emitter.cmp_r_mem(kR10, kR13, kRegisterTop);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
        emitter.mov_rsp_disp8_r(kWindowSlot, kR9);
        emit_frame_record(index, start, stop, method, -1);
        have = emitter.jmp_rel32_placeholder();
        patch_here(fresh);
    }
    emitter.mov_r_mem(kR9, kR13, kRegisterTop);
    emitter.mov_rr(kR10, kR9);
    if (size >= 0) {
        emitter.add_r_imm32(kR10, static_cast<std::int32_t>(size));
    } else {
        emitter.add_rr(kR10, kRcx);
    }
    emitter.cmp_r_imm32(kR10, static_cast<int>(JitVM::kStackSlots));
    slow.push_back(emitter.jcc_rel32_placeholder(kCcAbove));
    emitter.mov_mem_r(kR13, kRegisterTop, kR10);
    emitter.mov_rsp_disp8_r(kWindowSlot, kR9);
    if (persistent) emitter.mov_rsp_disp8_r(kPersistentWindowSlot, kR9);
    emit_frame_record(index, start, stop, method, size);
    // The callee clears what it could show before writing (it runs in a
    // window of exactly its own size, which the guards ensured).
    emitter.mov_r_mem(kRdx, kR13, kStackData);
    emitter.shl_r_imm8(kR9, 3);
    emitter.add_rr(kRdx, kR9);
    if (persistent) {
        const std::uint64_t zeroed = emitter.jmp_rel32_placeholder();
        patch_here(have);
        emitter.mov_r_rsp_disp8(kR9, kWindowSlot);
        emitter.mov_r_mem(kRdx, kR13, kStackData);
        emitter.shl_r_imm8(kR9, 3);
        emitter.add_rr(kRdx, kR9);
        patch_here(zeroed);
    }
}

// The frame record frames[rax] for the window at r9 of rcx registers (or
// of `size`, when known), with the caller's just below (clobbers rdx, r10;
// rax becomes the new count).
void NativeCompiler::emit_frame_record(std::uint64_t index, std::uint64_t start, std::uint64_t stop,
                                       const JitMethodInfo* method, std::int64_t size) {
    emitter.imul_rr_imm32(kRdx, kRax, kFrameBytes);
    emitter.add_rr(kRdx, kR13);
    emitter.inc_r(kRax);
    emitter.mov_mem_r(kR13, kFrameCount, kRax);
    // Constants that fit a sign-extended 32-bit immediate are stored
    // directly; the rest go through r10.
    const auto store = [&](int disp, std::uint64_t value) {
        const auto as_signed = static_cast<std::int64_t>(value);
        if (as_signed >= INT32_MIN && as_signed <= INT32_MAX) {
            emitter.mov_mem_simm32(kRdx, disp, static_cast<std::int32_t>(as_signed));
        } else {
            emitter.mov_ri64(kR10, value);
            emitter.mov_mem_r(kRdx, disp, kR10);
        }
    };
    store(frame_field(vm_layout::kFrameIp) - kFrameBytes, index + 1);
    emitter.mov_mem_r(kRdx, frame_field(vm_layout::kFrameBase), kR9);
    if (size >= 0)
        store(frame_field(vm_layout::kFrameNregs), static_cast<std::uint64_t>(size));
    else
        emitter.mov_mem_r(kRdx, frame_field(vm_layout::kFrameNregs), kRcx);
    store(frame_field(vm_layout::kFrameHasHandler), 0);
    if (method) {
        store(frame_field(vm_layout::kFrameClosure), 0);
        store(frame_field(vm_layout::kFrameMethod), reinterpret_cast<std::uint64_t>(method));
    } else {
        store(frame_field(vm_layout::kFrameMethod), 0);
        emitter.mov_mem_r(kRdx, frame_field(vm_layout::kFrameClosure), kR8);
    }
    store(frame_field(vm_layout::kFrameIp), start);
    store(frame_field(vm_layout::kFrameEnd), stop);
    store(frame_field(vm_layout::kFrameChunk), reinterpret_cast<std::uint64_t>(chunk));
    store(frame_field(vm_layout::kFrameHandlerIp), static_cast<std::uint64_t>(kNativeActivation));
    // catch_reg and ret_reg in one 32-bit store (the padding after them is never read).
    emitter.mov_mem32_imm32(kRdx, frame_field(vm_layout::kFrameCatchReg), kNoCatchNoReturn);
}

// After the callee returned (its result stored): closes the window's
// upvalues when its code can capture registers (only its own MAKE_LAMBDA
// opens upvalues on its window), pops the window (unless it is kept for the next call) and the
// record.
void NativeCompiler::emit_pop_activation(bool keep_window, bool captures) {
    if (captures) {
        emitter.mov_r_mem(kRcx, kR13, kOpenUpvaluesBegin);
        emitter.cmp_r_mem(kRcx, kR13, kOpenUpvaluesEnd);
        const std::uint64_t no_upvalues = emitter.jcc_rel32_placeholder(kCcEqual);
        emitter.mov_rr(kRcx, kR13);
        emitter.mov_r_rsp_disp8(kRdx, kWindowSlot);
        emit_call(reinterpret_cast<const void*>(&zevo_jit_close_window));
        patch_here(no_upvalues);
    }
    if (!keep_window) {
        emitter.mov_r_rsp_disp8(kR9, kWindowSlot);
        emitter.mov_mem_r(kR13, kRegisterTop, kR9);
    }
    emitter.dec_mem64(kR13, kFrameCount);
}

// Calls the entry the site cached (r11 holds the site), or this code's own
// entry for a call of itself, in the window rdx points at, stores the
// result and pops the activation; the guards' slow paths take the
// entry-point call.
void NativeCompiler::emit_inline_call_tail(const JitInst& in, const JitInst* address, const void* entry,
                                           const std::vector<std::uint64_t>& slow, bool keep_window,
                                           bool captures, bool self) {
    emitter.mov_rr(kRcx, kR13);
    emitter.mov_rr(kR8, kR12);  // the callee shares the chunk's constants
    if (self) {
        emitter.call_rel32(static_cast<std::int32_t>(-static_cast<std::int64_t>(code.size() + 5)));  // to offset 0
    } else {
        emitter.mov_r_mem(kRax, kR11, kInstNative);
        emitter.call_r(kRax);
    }
    emit_error_check();
    emit_store_rax(in.a);
    emit_pop_activation(keep_window, captures);
    const std::uint16_t a = in.a;
    add_cold(slow, [this, entry, a, address] {
        emit_standard_setup(address);
        emit_call(entry);
        emit_error_check();
        emit_store_rax(a);
    });
}

// The first function record named like the call whose parameters are
// exactly the arguments: the callee an inline call expects; -1 for none.
std::int64_t NativeCompiler::known_callee(const JitInst& in) const {
    if (in.str < 0 || in.aux < 0) return -1;
    const std::string& name = chunk->get_string(in.str);
    for (std::size_t f = 0; f < chunk->functions.size(); ++f) {
        const JitFuncInfo& fn = chunk->functions[f];
        if (fn.name != name) continue;
        if (fn.params.size() != static_cast<std::size_t>(in.aux)) return -1;
        return static_cast<std::int64_t>(f);
    }
    return -1;
}

// The inline call of a known function F: guards on the site's cached
// native entry and function (read at run time, so a callee compiled later
// is picked up, and a site that last ran another function falls back), on
// the callee being F's closure and on room for the window and a frame
// record; then the window is pushed and filled (the callee clears the
// rest), the record pushed (so the frame limit, traces and handlers see the
// call) and F's entry called directly. Leaving pops both and closes the window's upvalues.
void NativeCompiler::emit_inline_call(const JitInst& in, std::uint64_t index, const JitInst* address,
                                      std::uint32_t f) {
    const JitFuncInfo& fn = chunk->functions[f];
    const std::uint64_t params = fn.params.size();
    const long argc_reg = jit_default_arg_count_reg(*chunk, fn.code_start, 0, params);
    std::uint64_t least = params;
    if (argc_reg >= 0) least = std::max<std::uint64_t>(least, static_cast<std::uint64_t>(argc_reg) + 1);
    if (fn.reuse_flag_reg != kNoRegister) least = std::max<std::uint64_t>(least, fn.reuse_flag_reg + 1u);
    const std::uint64_t stop = std::min<std::uint64_t>(fn.code_end, chunk->code.size());
    const std::uint64_t start = std::min<std::uint64_t>(fn.code_start, stop);
    std::vector<std::uint64_t> slow;
    // A function calling itself is this very code, compiled and running,
    // with its own frame size: only the closure and the room are guarded.
    const bool self = !top && !is_method && fn.code_start == begin && fn.code_end == end;

    emit_safepoint_countdown();
    if (!self) {
        emitter.mov_ri64(kR11, reinterpret_cast<std::uint64_t>(address));
        emitter.mov_r_mem(kRax, kR11, kInstNative);
        emitter.cmp_r_imm32(kRax, 0);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcEqual));
        emitter.cmp_mem32_imm32(kR11, kInstSlot, f);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
    }
    // The callee register holds F's closure.
    emit_object_of_kind(kRcx, kRdx, reg_disp(in.b), GC_CLOSURE, slow);
    emitter.cmp_mem32_imm32(kRcx, kClosureFunction, f);
    slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
    emitter.mov_rr(kR8, kRcx);  // the closure, for the frame record
    // The window size: the cached frame size, at least what the arguments need.
    // The callee clears only its own frame size: a smaller one (never
    // compiled so) takes the ordinary call, as does a cleared size.
    // Its own frame size (which covers every parameter) for a call of itself.
    const std::int64_t size = self ? static_cast<std::int64_t>(register_count) : -1;
    if (!self) {
        emitter.mov_r32_mem(kRcx, kR11, kInstNativeRegs);
        emitter.cmp_r_imm32(kRcx, static_cast<int>(std::max<std::uint64_t>(least, 1)));
        slow.push_back(emitter.jcc_rel32_placeholder(kCcBelow));
    }
    const bool reuse_site = fn.reuse_flag_reg != kNoRegister && top_level_record_reuse_reg(index, in) >= 0;
    const bool persistent = persistent_window_site(index, in);
    emit_push_activation(index, start, stop, nullptr, slow, persistent, size);
    for (std::uint64_t j = 0; j < params; ++j) {
        emitter.mov_r_mem(kRcx, kRbx, reg_disp(static_cast<std::uint16_t>(in.c + j)));
        emitter.mov_mem_r(kRdx, reg_disp(j), kRcx);
    }
    if (argc_reg >= 0) {
        emitter.mov_ri64(kRcx, Value::number(static_cast<double>(in.aux)).bits);
        emitter.mov_mem_r(kRdx, reg_disp(static_cast<std::uint64_t>(argc_reg)), kRcx);
    }
    if (fn.reuse_flag_reg != kNoRegister) {
        // True only where the caller gives up the record it passes first.
        emitter.mov_ri64(kRcx, reuse_site ? Value::kTrue : Value::kFalse);
        emitter.mov_mem_r(kRdx, reg_disp(fn.reuse_flag_reg), kRcx);
    }
    emit_inline_call_tail(in, address, reinterpret_cast<const void*>(&zevo_jit_call), slow, persistent,
                          range_makes_closures(start, stop), self);
}

bool NativeCompiler::range_makes_closures(std::uint64_t start, std::uint64_t stop) const {
    for (std::uint64_t i = start; i < stop && i < chunk->code.size(); ++i)
        if (chunk->code[i].opcode() == JitOp::MAKE_LAMBDA) return true;
    return false;
}

// The top level keeps a callee window only for its single reuse site.
bool NativeCompiler::persistent_window_site(std::uint64_t index, const JitInst& in) {
    if (!top || std::getenv("ZEVO_JIT_DISABLE_PERSISTENT_FRAME")) return false;
    if (persistent_site_ == -2) {
        persistent_site_ = -1;
        std::uint64_t sites = 0;
        for (std::uint64_t i = begin; i < end && i < chunk->code.size(); ++i) {
            const JitInst& call = chunk->code[i];
            if (call.opcode() != JitOp::CALL_FUNC || top_level_record_reuse_reg(i, call) < 0) continue;
            ++sites;
            persistent_site_ = static_cast<std::int64_t>(i);
        }
        if (sites != 1) persistent_site_ = -1;
    }
    return persistent_site_ == static_cast<std::int64_t>(index) && top_level_record_reuse_reg(index, in) >= 0;
}

void NativeCompiler::emit_call_func(const JitInst& in, std::uint64_t index, const JitInst* address) {
    if (in.escape_flag) {
        emit_escape(in, address);
        return;
    }
    const JitInst& caches = call_caches(index, in);
    if (emit_constructor_shortcut(in, caches, address)) return;
    const std::int64_t callee = known_callee(in);
    if (callee >= 0) {
        emit_inline_call(in, index, address, static_cast<std::uint32_t>(callee));
        return;
    }
    emit_entry_call(reinterpret_cast<const void*>(&zevo_jit_call), in, address);
}

// The inline call of a method: guarded on the receiver's class being the
// one the site cached at run time, with that method and a native entry (a
// class definition clears them), then called like a function with the
// receiver in register 0, in a window of at least the cached frame size.
// Arguments past the parameters are not copied; the argument-count
// register gets them all.
void NativeCompiler::emit_inline_method_call(const JitInst& in, std::uint64_t index, const JitInst* address,
                                             const JitClassInfo* cls, const JitMethodInfo& m,
                                             std::int32_t native_regs) {
    std::vector<std::uint64_t> slow;
    emit_safepoint_countdown();
    emitter.mov_ri64(kR11, reinterpret_cast<std::uint64_t>(address));
    emit_object_of_kind(kRax, kRcx, reg_disp(in.b), GC_INSTANCE, slow);
    emitter.mov_r_mem(kRcx, kRax, kClassRecord);
    if (cls) {
        // The class is known when compiling: the site's cache need only agree.
        emitter.mov_ri64(kR10, reinterpret_cast<std::uint64_t>(cls));
        emitter.cmp_rr(kRcx, kR10);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
    } else {
        emitter.cmp_r_imm32(kRcx, 0);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcEqual));
    }
    emit_method_call_body(in, index, address, m, native_regs, slow);
}

void NativeCompiler::emit_method_call_body(const JitInst& in, std::uint64_t index, const JitInst* address,
                                           const JitMethodInfo& m, std::int32_t native_regs,
                                           std::vector<std::uint64_t>& slow) {
    const std::uint64_t params = m.params.size();
    const long argc_reg = jit_default_arg_count_reg(*chunk, m.code_start, 1, params);
    // The native callee needs its own register count (the record's scratch
    // registers are there for a scalar plan, which raises that count), at
    // least the receiver, the parameters and the argument-count register.
    std::uint64_t size = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(native_regs, 0)), params + 1);
    if (argc_reg >= 0) size = std::max<std::uint64_t>(size, static_cast<std::uint64_t>(argc_reg) + 1);
    const std::uint64_t stop = std::min<std::uint64_t>(m.code_end, chunk->code.size());
    const std::uint64_t start = std::min<std::uint64_t>(m.code_start, stop);
    emitter.cmp_r_mem(kRcx, kR11, kInstClass);
    slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
    emitter.mov_ri64(kR10, reinterpret_cast<std::uint64_t>(&m));
    emitter.cmp_r_mem(kR10, kR11, kInstMethod);
    slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
    emitter.mov_r_mem(kRax, kR11, kInstNative);
    emitter.cmp_r_imm32(kRax, 0);
    slow.push_back(emitter.jcc_rel32_placeholder(kCcEqual));
    // The window: the frame size the site cached with the entry, at least
    // what the arguments need.
    emitter.mov_r32_mem(kRcx, kR11, kInstNativeRegs);
    emitter.cmp_r_imm32(kRcx, static_cast<int>(size));  // at least 1: a cleared size fails too
    slow.push_back(emitter.jcc_rel32_placeholder(kCcBelow));
    emit_push_activation(index, start, stop, &m, slow, false);
    emitter.mov_r_mem(kRcx, kRbx, reg_disp(in.b));
    emitter.mov_mem_r(kRdx, 0, kRcx);
    for (std::uint64_t j = 0; j < params; ++j) {
        emitter.mov_r_mem(kRcx, kRbx, reg_disp(static_cast<std::uint16_t>(in.b + 1 + j)));
        emitter.mov_mem_r(kRdx, reg_disp(j + 1), kRcx);
    }
    if (argc_reg >= 0) {
        emitter.mov_ri64(kRcx, Value::number(static_cast<double>(in.aux)).bits);
        emitter.mov_mem_r(kRdx, reg_disp(static_cast<std::uint64_t>(argc_reg)), kRcx);
    }
    emit_inline_call_tail(in, address, reinterpret_cast<const void*>(&zevo_jit_method_call), slow, false,
                          range_makes_closures(start, stop));
}

// The classes a site met, newest first: the one its instruction holds and
// those the interpreter's copy of the site keeps beside it; only those
// whose method takes the call's arguments inline.
std::vector<NativeCompiler::MethodWay> NativeCompiler::method_ways(const JitInst& in, std::uint64_t index) const {
    std::vector<MethodWay> ways;
    if (top || in.aux < 0) return ways;
    const JitInst& learned = call_caches(index, in);
    const auto add = [&](JitClassInfo* cls, JitMethodInfo* m, JitNativeEntry native, std::int32_t regs) {
        if (!cls || !m || static_cast<std::size_t>(in.aux) < m->params.size()) return;
        for (const MethodWay& way : ways)
            if (way.cls == cls) return;
        ways.push_back({cls, m, native, regs});
    };
    add(learned.ic_class, learned.ic_method, learned.ic_native, learned.ic_native_regs);
    if (&learned == &in || !method_class_sites || learned.op != in.op) return ways;
    const std::uint16_t at = zevo::vm::exec_method_site(learned);
    if (at == zevo::vm::kNoMethodSite || at >= method_class_sites->size()) return ways;
    for (const zevo::vm::MethodClassSite::Way& way : (*method_class_sites)[at].ways)
        add(const_cast<JitClassInfo*>(way.cls), way.method, way.native, way.native_regs);
    return ways;
}

// A site over objects of a few classes: the receiver's class picks the
// way, and each way calls through a site of its own (a copy of the
// instruction that only ever sees that class), whose caches the call path
// fills when its method gets compiled, and a class definition clears. A
// class of no way takes the entry-point call on the instruction itself.
void NativeCompiler::emit_polymorphic_method_call(const JitInst& in, std::uint64_t index, const JitInst* address,
                                                  const std::vector<MethodWay>& ways) {
    std::vector<std::uint64_t> other;
    emit_safepoint_countdown();
    emit_object_of_kind(kRax, kRcx, reg_disp(in.b), GC_INSTANCE, other);
    emitter.mov_r_mem(kRcx, kRax, kClassRecord);
    std::vector<std::uint64_t> done;
    for (const MethodWay& way : ways) {
        emitter.mov_ri64(kR10, reinterpret_cast<std::uint64_t>(way.cls));
        emitter.cmp_rr(kRcx, kR10);
        const std::uint64_t next = emitter.jcc_rel32_placeholder(kCcNotEqual);
        auto copy = std::make_unique<JitInst>(in);
        copy->ic_slot = -1;
        copy->ic_class = way.cls;
        copy->ic_method = way.method;
        copy->ic_native = way.native;
        copy->ic_native_regs = way.native ? way.native_regs : 0;
        JitInst* site = copy.get();
        instruction_copies.push_back(std::move(copy));
        site_copies.emplace_back(site, index);
        emitter.mov_ri64(kR11, reinterpret_cast<std::uint64_t>(site));
        std::vector<std::uint64_t> slow;
        emit_method_call_body(in, index, site, *way.method, site->ic_native_regs, slow);
        done.push_back(emitter.jmp_rel32_placeholder());
        patch_here(next);
    }
    for (std::uint64_t at : other) patch_here(at);
    emit_entry_call(reinterpret_cast<const void*>(&zevo_jit_method_call), in, address);
    for (std::uint64_t at : done) patch_here(at);
}

void NativeCompiler::emit_method_call(const JitInst& in, std::uint64_t index, const JitInst* address) {
    // A call on the receiver of a method compiled for one class: inherited
    // methods share the instruction, so this code calls through a site of
    // its own, which only ever sees the class's method.
    const JitMethodInfo* found = receiver_method && on_receiver(in, index, in.b)
                                     ? receiver_method(chunk->get_string(in.str)) : nullptr;
    if (found) {
        if (in.aux >= 0 && static_cast<std::size_t>(in.aux) >= found->params.size()) {
            const JitMethodInfo& m = *found;
            const JitInst& learned = call_caches(index, in);
            auto copy = std::make_unique<JitInst>(in);
            const bool same = learned.ic_class == receiver_class && learned.ic_method == &m;
            copy->ic_slot = same ? learned.ic_slot : -1;
            copy->ic_class = same ? learned.ic_class : nullptr;
            copy->ic_method = same ? learned.ic_method : nullptr;
            copy->ic_native = same ? learned.ic_native : nullptr;
            copy->ic_native_regs = same ? learned.ic_native_regs : 0;
            JitInst* site = copy.get();
            instruction_copies.push_back(std::move(copy));
            site_copies.emplace_back(site, index);
            emit_inline_method_call(in, index, site, receiver_class, m, site->ic_native_regs);
            return;
        }
    }
    // A site that has run a method inlines it even before the method is
    // compiled (a recursive method compiles while its own site is learned):
    // the guards read the native entry the call paths store at run time.
    const std::vector<MethodWay> ways = method_ways(in, index);
    if (ways.size() > 1) {
        emit_polymorphic_method_call(in, index, address, ways);
        return;
    }
    const JitInst& caches = call_caches(index, in);
    if (caches.ic_class && caches.ic_method && in.aux >= 0 &&
        static_cast<std::size_t>(in.aux) >= caches.ic_method->params.size()) {
        emit_inline_method_call(in, index, address, nullptr, *caches.ic_method, caches.ic_native_regs);
        return;
    }
    // A site that had not run when this code was compiled (the far branch
    // of a recursion): the method its name leaves, guarded like the rest.
    if (!caches.ic_class && !caches.ic_method && method_by_name && in.str >= 0 && in.aux >= 0) {
        const JitMethodInfo* m = method_by_name(chunk->get_string(in.str));
        if (m && static_cast<std::size_t>(in.aux) >= m->params.size()) {
            emit_inline_method_call(in, index, address, nullptr, *m, 0);
            return;
        }
    }
    emit_entry_call(reinterpret_cast<const void*>(&zevo_jit_method_call), in, address);
}
