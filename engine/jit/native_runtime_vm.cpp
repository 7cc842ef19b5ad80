// Entry points that read or change VM state: globals, fields, closures,
// construction and the loop safepoint. The running native activation has a
// frame record of its own, so the interpreter's slow paths, which look at
// the top record's chunk, serve native code unchanged.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "vm/gc.h"
#include "jit/holding_errors.h"
#include "jit/native_runtime.h"
#include "vm/objects.h"
#include "vm/vm.h"

struct JitNativeAccess {
    static Value load_global_checked(JitVM& vm, const JitInst& in) { return vm.load_global_checked(in); }
    // The slow paths learn caches; native code keeps the chunk's own
    // instructions free of them, so they learn on a copy.
    static Value dot_get(JitVM& vm, const JitInst& in, Value object) {
        JitInst scratch = in;
        return vm.dot_get_slow(scratch, object);
    }
    static void dot_set(JitVM& vm, const JitInst& in, Value object, Value value) {
        JitInst scratch = in;
        vm.dot_set_slow(scratch, object, value);
    }
    // A site copy of native code learns on itself.
    static Value dot_get_site(JitVM& vm, JitInst& site, Value object) { return vm.dot_get_slow(site, object); }
    static void dot_set_site(JitVM& vm, JitInst& site, Value object, Value value) {
        vm.dot_set_slow(site, object, value);
    }
    static Value make_closure(JitVM& vm, const JitInst& in, Value* regs) {
        return vm.make_closure(in, vm.frames[vm.frame_count - 1], regs);
    }
    static void safepoint(JitVM& vm) {
        vm.native_safepoints = JitVM::kSafepointPeriod;
        vm.safepoint_slow(0);
    }
};

namespace {

// The failed allocation is caught here, in a plain function: a landing pad
// inside the native-convention entry lost its saved arguments under clang's
// AddressSanitizer.
[[gnu::noinline]] bool add_allocating(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    try {
        out = zevo_jit_add(a, b);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return false;
}

}  // namespace

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_add_held(std::uint64_t a, std::uint64_t b, int line, JitVM* vm) {
    std::uint64_t sum = 0;
    if (add_allocating(a, b, sum)) return sum;
    return holding_errors(vm, [&] { return vm->add_after_collection(Value::from_bits(a), Value::from_bits(b), line).bits; });
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_binary_held(std::uint64_t a, std::uint64_t b, int kind, int line,
                                                          JitVM* vm) {
    return holding_errors(vm, [&] { return zevo_jit_checked_binary(a, b, kind, line); });
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_mod_held(std::uint64_t a, std::uint64_t b, int line, JitVM* vm) {
    return holding_errors(vm, [&] { return zevo_jit_checked_mod(a, b, line); });
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_checked_unary_held(std::uint64_t a, int kind, int line, JitVM* vm) {
    return holding_errors(vm, [&] { return zevo_jit_checked_unary(a, kind, line); });
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_load_global_inst(JitVM* vm, const JitInst* in) {
    if (!in || in->aux < 0) return Value::kNil;
    const auto g = static_cast<std::size_t>(in->aux);
    if (g >= vm->globals.size()) return Value::kNil;
    if ((g < vm->global_defined.size() && vm->global_defined[g]) || in->str == 1 || vm->frame_count == 0)
        return vm->globals[g].bits;
    return holding_errors(vm, [&] { return JitNativeAccess::load_global_checked(*vm, *in).bits; });
}

ZEVO_JIT_ENTRY void zevo_jit_store_global(JitVM* vm, int index, std::uint64_t value) {
    // As in the loop: a slot past the globals vector is ignored.
    if (index < 0) return;
    const auto g = static_cast<std::size_t>(index);
    if (g >= vm->globals.size()) return;
    if (vm->global_defined.size() <= g) vm->global_defined.resize(g + 1, 0);
    vm->globals[g] = Value::from_bits(value);
    vm->global_defined[g] = 1;
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_dot_get(JitVM* vm, Value* regs, const JitInst* in) {
    if (vm->frame_count == 0 || !vm->frames[vm->frame_count - 1].chunk) return Value::kNil;
    return holding_errors(vm, [&] { return JitNativeAccess::dot_get(*vm, *in, regs[in->b]).bits; });
}

ZEVO_JIT_ENTRY void zevo_jit_dot_set(JitVM* vm, Value* regs, const JitInst* in) {
    if (vm->frame_count == 0 || !vm->frames[vm->frame_count - 1].chunk) return;
    JitNativeAccess::dot_set(*vm, *in, regs[in->a], regs[in->b]);
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_dot_get_site(JitVM* vm, Value* regs, JitInst* site) {
    if (vm->frame_count == 0 || !vm->frames[vm->frame_count - 1].chunk) return Value::kNil;
    return holding_errors(vm, [&] { return JitNativeAccess::dot_get_site(*vm, *site, regs[site->b]).bits; });
}

ZEVO_JIT_ENTRY void zevo_jit_dot_set_site(JitVM* vm, Value* regs, JitInst* site) {
    if (vm->frame_count == 0 || !vm->frames[vm->frame_count - 1].chunk) return;
    JitNativeAccess::dot_set_site(*vm, *site, regs[site->a], regs[site->b]);
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_make_lambda(JitVM* vm, Value* regs, const JitInst* in) {
    if (vm->frame_count == 0) return Value::kNil;
    const JitChunk* chunk = vm->frames[vm->frame_count - 1].chunk;
    if (!chunk || in->aux < 0 || static_cast<std::size_t>(in->aux) >= chunk->functions.size()) return Value::kNil;
    return JitNativeAccess::make_closure(*vm, *in, regs).bits;
}

namespace {

// A pooled instance of cls with `count` fields, the first `passed` from
// args and the rest from the class's defaults.
std::uint64_t construct(JitClassInfo* cls, const std::uint64_t* args, std::uint64_t passed, bool defaults) {
    GCInstance* inst = GC::allocate<GCInstance>();
    inst->name_ptr = &cls->name;
    const std::uint64_t n = defaults ? std::max<std::uint64_t>(cls->field_defaults.size(), passed) : passed;
    inst->fields.resize(n, Value::nil());
    if (defaults) std::copy(cls->field_defaults.begin(), cls->field_defaults.end(), inst->fields.data);
    for (std::uint64_t i = 0; i < passed; ++i) inst->fields.data[i] = Value::from_bits(args[i]);
    inst->class_info = cls;
    return Value::object(inst).bits;
}

}  // namespace

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_construct_exact2(JitClassInfo* cls, std::uint64_t f0, std::uint64_t f1) {
    const std::uint64_t args[] = {f0, f1};
    return construct(cls, args, 2, false);
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_construct_exact3(JitClassInfo* cls, std::uint64_t f0, std::uint64_t f1,
                                                       std::uint64_t f2) {
    const std::uint64_t args[] = {f0, f1, f2};
    return construct(cls, args, 3, false);
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_construct_plain2(JitVM*, JitClassInfo* cls, std::uint64_t f0,
                                                       std::uint64_t f1) {
    const std::uint64_t args[] = {f0, f1};
    return construct(cls, args, 2, true);
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_construct_plain3(JitVM*, JitClassInfo* cls, std::uint64_t f0,
                                                       std::uint64_t f1, std::uint64_t f2) {
    const std::uint64_t args[] = {f0, f1, f2};
    return construct(cls, args, 3, true);
}

ZEVO_JIT_ENTRY void zevo_jit_safepoint(JitVM* vm) { JitNativeAccess::safepoint(*vm); }
