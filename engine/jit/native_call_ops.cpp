// Code of CALL_FUNC and METHOD_CALL. Every form ends in the entry-point call
// (zevo_jit_call, zevo_jit_method_call), which is always right; the inline
// forms in front of it are guarded by what the caches learned and fall
// back to it whenever a guard fails.
#include <string>

#include "jit/native_codegen.h"
#include "jit/native_compiler.h"
#include "jit/native_runtime.h"

namespace {

using namespace native_codegen;

constexpr const char* kFieldInitializer = "\x1F" "field_init";

}  // namespace

void NativeCompiler::emit_entry_call(const void* entry, const JitInst& in, const JitInst* address) {
    emit_standard_setup(address);
    emit_call(entry);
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
    emit_entry_call(reinterpret_cast<const void*>(&zevo_jit_call), in, address);
    patch_here(done);
    return true;
}

// What the call sites learned: the interpreter's copy when it ran the site,
// else what the native call paths stored in the instruction itself.
const JitInst& NativeCompiler::call_caches(std::uint64_t index, const JitInst& in) const noexcept {
    const JitInst& learned = caches_of(index, in);
    return learned.ic_class || learned.ic_method || learned.ic_native ? learned : in;
}

void NativeCompiler::emit_call_func(const JitInst& in, std::uint64_t index, const JitInst* address) {
    const JitInst& caches = call_caches(index, in);
    if (!emit_constructor_shortcut(in, caches, address)) {
        emit_entry_call(reinterpret_cast<const void*>(&zevo_jit_call), in, address);
    }
}

void NativeCompiler::emit_method_call(const JitInst& in, std::uint64_t, const JitInst* address) {
    emit_entry_call(reinterpret_cast<const void*>(&zevo_jit_method_call), in, address);
}
