// The scalar section: a planned function's entry guards, its planned
// operations and the return of the one record it materialises, ahead of
// the op-by-op code. Every guard that fails jumps to the start of the
// op-by-op code, which runs the function from its first instruction.
#include <algorithm>
#include <memory>
#include <vector>

#include "jit/native_codegen.h"
#include "jit/native_compiler.h"
#include "jit/native_runtime.h"

namespace {

using namespace native_codegen;

}  // namespace

bool NativeCompiler::emit_scalar_section(const ScalarPlan& plan) {
    used_scalar_plan = 1;
    if (plan.next_scratch > register_count) register_count = plan.next_scratch;
    std::vector<std::uint64_t> fallbacks;
    for (const ScalarInstanceGuard& g : plan.instance_guards) {
        emit_object_of_kind(kRax, kRcx, reg_disp(g.reg), GC_INSTANCE, fallbacks);
        emitter.mov_r_mem(kRcx, kRax, kClassRecord);
        emitter.mov_ri64(kR10, reinterpret_cast<std::uint64_t>(g.cls));
        emitter.cmp_rr(kRcx, kR10);
        fallbacks.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
    }
    for (const ScalarNumberGuard& g : plan.number_guards) fallbacks.push_back(emit_non_number_jump(reg_disp(g.reg)));
    // The plan baked in fields, constructors and methods of these classes.
    std::vector<const JitClassInfo*> baked = plan.built_classes;
    for (const ScalarInstanceGuard& g : plan.instance_guards) baked.push_back(g.cls);
    std::sort(baked.begin(), baked.end());
    baked.erase(std::unique(baked.begin(), baked.end()), baked.end());
    for (const JitClassInfo* cls : baked)
        if (cls) fallbacks.push_back(emit_class_redefined_jump(cls));
    guard_list = &fallbacks;
    for (const ScalarPlannedOp& op : plan.operations) {
        instruction_copies.push_back(std::make_unique<JitInst>(op.instruction));
        const JitInst* copy = instruction_copies.back().get();
        if (!emit_op(*copy, op.index, copy)) {
            guard_list = nullptr;
            return false;
        }
    }
    guard_list = nullptr;
    emit_return_register(plan.result_reg);
    for (std::uint64_t at : fallbacks) patch_here(at);
    return true;
}

// A field of a parameter that an entry guard proved an instance of the
// class: read without the class test. The field count is still checked
// (a class can gain fields after an instance was made), and a field that
// the plan takes for a number is tested at its load.
bool NativeCompiler::emit_proven_dot_get(const JitInst& in) {
    if (!guard_list) return false;
    const auto slot = static_cast<std::uint64_t>(in.ic_slot);
    emitter.mov_r_mem(kRax, kRbx, reg_disp(in.b));
    emitter.mov_ri64(kR10, kAddressMask);
    emitter.and_rr(kRax, kR10);
    emitter.cmp_mem64_imm32(kRax, kFieldCount, static_cast<std::int32_t>(slot));
    guard_list->push_back(emitter.jcc_rel32_placeholder(kCcBelowEqual));
    emitter.mov_r_mem(kRcx, kRax, kFieldValues);
    emitter.mov_r_mem(kRax, kRcx, reg_disp(slot));
    emit_store_rax(in.a);
    if (in.field_num_guard) {
        emitter.mov_r32_mem(kRax, kRcx, reg_disp(slot) + 4);  // the upper half
        emitter.and_r32_imm32(kRax, 0x7ffc0000u);
        emitter.cmp_r32_imm32(kRax, 0x7ffc0000u);
        guard_list->push_back(emitter.jcc_rel32_placeholder(kCcEqual));
    }
    return true;
}

// The returned record. With a reuse guard that holds true, the record in
// the reuse register takes the field registers in place when it is still
// an instance of the planned class with that many fields; otherwise (and
// without reuse) the entry point builds a new one.
void NativeCompiler::emit_escape(const JitInst& in, const JitInst* address) {
    std::vector<std::uint64_t> slow;
    std::uint64_t done = 0;
    const bool reuse = in.reuse_guard_reg != kNoRegister && in.reuse_record_reg != kNoRegister &&
                       (in.aux == 2 || in.aux == 3) && reuse_class_ != nullptr;
    if (reuse) {
        emitter.mov_r_mem(kRax, kRbx, reg_disp(in.reuse_guard_reg));
        emitter.mov_ri64(kRcx, Value::kTrue);
        emitter.cmp_rr(kRax, kRcx);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
        emit_object_of_kind(kR11, kRcx, reg_disp(in.reuse_record_reg), GC_INSTANCE, slow);
        emitter.mov_r_mem(kRcx, kR11, kClassRecord);
        emitter.mov_ri64(kR10, reinterpret_cast<std::uint64_t>(reuse_class_));
        emitter.cmp_rr(kRcx, kR10);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
        emitter.mov_r_mem(kRdx, kR11, kFieldCount);
        emitter.cmp_r_imm32(kRdx, in.aux);
        slow.push_back(emitter.jcc_rel32_placeholder(kCcNotEqual));
        emitter.mov_r_mem(kRcx, kR11, kFieldValues);
        for (std::int32_t m = 0; m < in.aux; ++m) {
            emitter.mov_r_mem(kRdx, kRbx, reg_disp(static_cast<std::uint16_t>(in.c + m)));
            emitter.mov_mem_r(kRcx, reg_disp(static_cast<std::uint64_t>(m)), kRdx);
        }
        emitter.mov_r_mem(kRax, kRbx, reg_disp(in.reuse_record_reg));
        emit_store_rax(in.a);
        done = emitter.jmp_rel32_placeholder();
        for (std::uint64_t at : slow) patch_here(at);
    }
    emit_standard_setup(address);
    emit_call(reinterpret_cast<const void*>(&zevo_jit_materialize_scalar_record));
    emit_error_check();
    emit_store_rax(in.a);
    if (reuse) patch_here(done);
}
