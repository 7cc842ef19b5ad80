// Calls out of native code: the VM side of CALL_FUNC, METHOD_CALL and
// DEF_CLASS. Each callee runs under a frame record of its own, natively once
// compiled or in a nested activation of the interpreter, so traces, the
// frame limit and try handlers see what an interpreted run shows. Where a
// case has an interpreter path (builtins, container methods, class
// definition) that path runs, so both modes print the same.
#include <algorithm>
#include <memory>
#include <string>

#include "jit/holding_errors.h"
#include "jit/native_compiler.h"
#include "jit/native_runtime.h"
#include "stdlib/core/registry.h"
#include "vm/exec_code.h"
#include "vm/machine_stack_check.h"
#include "vm/objects.h"
#include "vm/script_exit.h"
#include "vm/vm.h"
#include "vm/error_texts.h"
#include "vm/string_bytes.h"
#include "vm/message_value.h"

namespace {

// Marks a function index whose compile failed (the loop's call handler
// tests for the same word).
NativeFunc* const kNativeRefused = reinterpret_cast<NativeFunc*>(std::uintptr_t{1});

// A negative aux counts as no arguments: aux 3 gives 3, aux -1 gives 0. The binding helpers take
// this clamped count, while builtins and container methods are handed the raw aux.
inline std::int32_t argc_of(const JitInst& in) noexcept { return in.aux > 0 ? in.aux : 0; }

// A callee's frame record overflows at the calling line, as in the loop.
inline void check_frame_room(std::uint64_t frame_count, int line) {
    // frame_count is the number of records in use before the callee's own is added, so a call made
    // with kMaxFrames - 1 records still goes through and one made with kMaxFrames throws.
    if (frame_count >= JitVM::kMaxFrames) throw JitThrow(zevo::errors::ko::StackOverflow.message, line);
}

}  // namespace

// ---- compile or look up ----------------------------------------------------------

NativeFunc* JitVM::native_function(std::int32_t index, const JitChunk& chunk) {
    // Null from this method is not an error. It means "run it interpreted this time", and
    // dispatch_call_from_jit then goes to interpret_callee.
    if (!jit_enabled || index < 0) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    if (at >= chunk.functions.size()) return nullptr;
    // The table is indexed directly by function number and holds borrowed pointers;
    // compiled_functions owns the code. A chunk with a different number of functions starts it
    // again with every entry undecided.
    if (native_by_index_.size() != chunk.functions.size()) native_by_index_.assign(chunk.functions.size(), nullptr);
    NativeFunc* known = native_by_index_[at];
    // An entry has three states: null is undecided, kNativeRefused is a failed compile, and
    // anything else is code ready to run. The refused mark must become null here, since it is not
    // a pointer that can be followed.
    if (known) return known == kNativeRefused ? nullptr : known;
    // Counting from zero, the first five calls return null and the sixth goes on to compile, so a
    // function that is rarely called costs no compile.
    if (++function_call_counts[index] <= 5) return nullptr;
    std::unique_ptr<NativeFunc> compiled;
    // Whatever the compiler throws ends as a refusal, not as a script error: the function simply
    // stays interpreted.
    try {
        NativeCompiler compiler(chunk, chunk.functions[at], false);
        know_site_caches(compiler, chunk);
        compiler.method_by_name = [this](const std::string& name) { return only_method_named(name); };
        know_interpreted_code(compiler);
        compiled = compiler.compile();
    } catch (...) {
        compiled.reset();
    }
    // The refusal is stored so the compile is not tried again on each later call. The table entry
    // is also what function_interpreted reads when other code is compiled.
    if (!compiled || !compiled->entry) {
        failed_functions.insert(index);
        native_by_index_[at] = kNativeRefused;
        return nullptr;
    }
    // The plain pointer is taken before the unique_ptr is moved into compiled_functions. The move
    // leaves the object where it is, so the pointer stays good for the table and the caller.
    NativeFunc* native = compiled.get();
    // Native code may pass the address of a copied instruction instead of the one in the chunk.
    // This map turns such an address back into an instruction index for note_call_site.
    for (const auto& [site, at_index] : native->site_copies) native_site_index_[site] = at_index;
    if (!native->site_copies.empty()) class_caches_set_ = true;  // they hold classes
    compiled_functions[index] = std::move(compiled);
    native_by_index_[at] = native;
    return native;
}

// Compiles a method for receivers of class cls, or for no particular class when cls is null. It
// returns null on failure and records nothing about it; native_method decides what a failure
// means, since that differs between the owner's code and a variant.
std::unique_ptr<NativeFunc> JitVM::compile_method(JitMethodInfo* m, const JitChunk& chunk, const JitClassInfo* cls) {
    std::unique_ptr<NativeFunc> native;
    try {
        // The register count given to the compiler stops where the scratch registers begin, if
        // there are any. With scratch_base 10 and scratch_count 4 it is 10; with no scratch and
        // nregs 12 it is 12; with both zero it falls back to 32.
        const std::uint32_t regs = m->scratch_count != 0 ? m->scratch_base : (m->nregs != 0 ? m->nregs : 32u);
        NativeCompiler compiler(chunk, m->code_start, m->code_end, m->params.size(), regs, true, m->scratch_base,
                                 m->scratch_count);
        know_site_caches(compiler, chunk);
        compiler.method_by_name = [this](const std::string& name) { return only_method_named(name); };
        know_interpreted_code(compiler);
        compiler.receiver_class = cls;
        // With a known receiver class the compiler can ask which method a name leads to on that
        // class, so an overriding method is found before an inherited one. The lambda keeps its
        // own copy of the class name. Without a class the hook stays unset.
        if (cls) {
            const std::string class_name = cls->name;
            compiler.receiver_method = [this, class_name](const std::string& name) -> const JitMethodInfo* {
                return find_method(class_name, name);
            };
        }
        native = compiler.compile();
    } catch (...) {
        native.reset();
    }
    // Code without an entry point counts as a failure, so a non-null result can be called without
    // another check.
    if (native && !native->entry) native.reset();
    if (native) {
        for (const auto& [site, index] : native->site_copies) native_site_index_[site] = index;
        if (!native->site_copies.empty()) class_caches_set_ = true;  // they hold classes
    }
    return native;
}

// Tells the compiler where the instruction caches of this chunk live. The class tables of exec_
// describe only exec_'s own code, so they are handed over only when the chunk's cache code is that
// very object, compared by address.
void JitVM::know_site_caches(NativeCompiler& compiler, const JitChunk& chunk) {
    compiler.cache_code = &cache_code(chunk);
    compiler.run_copy = run_copy(chunk);
    if (exec_ && compiler.cache_code == &exec_->code) {
        compiler.field_class_sites = &exec_->field_sites;
        compiler.method_class_sites = &exec_->method_sites;
    }
}

// Lets the compiler ask which callees are known to stay interpreted. Only a recorded failure
// answers true; a callee that has not been tried yet answers false. The bounds test matters
// because a method can be compiled before native_by_index_ has been sized, and a negative index
// becomes a huge one and also answers false.
void JitVM::know_interpreted_code(NativeCompiler& compiler) {
    compiler.function_interpreted = [this](std::int32_t index) {
        const auto at = static_cast<std::size_t>(index);
        return at < native_by_index_.size() && native_by_index_[at] == kNativeRefused;
    };
    compiler.method_interpreted = [this](const JitMethodInfo* m) { return failed_methods.count(m) != 0; };
}

// The one method of that name in the class table (its classes inherit it),
// else null: what a call site that has not run yet will most likely call.
const JitMethodInfo* JitVM::only_method_named(const std::string& name) {
    const JitMethodInfo* only = nullptr;
    for (auto& [class_name, cls] : classes) {
        auto m = cls.methods.find(name);
        if (m == cls.methods.end()) continue;
        // A second class with its own method of that name makes the guess ambiguous, so two
        // definitions give null just as none does.
        if (only) return nullptr;
        only = &m->second;
    }
    return only;
}

// Finds or compiles the code for a method, in two layers: the code compiled for the class that
// owns it, and variants compiled for other receiver classes. Null means run it interpreted, and it
// is returned only while the owner's code does not exist; a variant that fails falls back to that
// code.
NativeFunc* JitVM::native_method(JitMethodInfo* m, const JitChunk& chunk, const JitClassInfo* receiver) {
    if (!jit_enabled || !m) return nullptr;
    NativeFunc* own = nullptr;
    JitClassInfo* owner = method_owner(m);
    auto compiled = compiled_methods.find(m);
    if (compiled != compiled_methods.end()) {
        own = compiled->second.get();
    } else {
        if (failed_methods.count(m) != 0) return nullptr;
        // Counting from zero, the first four calls return null and the fifth compiles, one call
        // sooner than for functions.
        if (++method_call_counts[m] <= 4) return nullptr;
        std::unique_ptr<NativeFunc> native = compile_method(m, chunk, owner);
        if (!native) {
            failed_methods.insert(m);
            // The loop's sites and native code's call it interpreted at once.
            auto meta = method_meta_index_.find(m);
            if (meta != method_meta_index_.end()) method_meta_[meta->second].native_failed = 1;
            return nullptr;
        }
        own = native.get();
        compiled_methods[m] = std::move(native);
    }
    // The owner's code serves when the receiver class is unknown, is the owner itself, or when no
    // owner was found.
    if (!receiver || receiver == owner || !owner) return own;
    // Variants are kept per method and searched in order. For a method of A called on a B that
    // inherits it, the first such call after A's code exists compiles an entry for B, and later
    // calls find it. A null entry records a failed compile, so B keeps using A's code and the
    // compile is not repeated.
    auto& variants = method_variants_[m];
    for (const auto& [cls, native] : variants)
        if (cls == receiver) return native ? native.get() : own;
    std::unique_ptr<NativeFunc> native = compile_method(m, chunk, receiver);
    NativeFunc* out = native ? native.get() : own;
    variants.emplace_back(receiver, std::move(native));
    return out;
}

// ---- running a callee ----------------------------------------------------------------

Value JitVM::interpret_callee(JitChunk& chunk, GCClosure* closure, JitMethodInfo* method, std::uint64_t base,
                              std::uint64_t nregs, std::uint64_t begin, std::uint64_t end) {
    // The caller must already have allocated the window at base, bound the arguments into it and
    // checked for frame room; only the record is made here. Functions pass a closure and no
    // method, methods the reverse.
    CallFrame frame;
    frame.base = base;
    frame.nregs = nregs;
    frame.closure = closure;
    frame.method = method;
    frame.ip = begin;
    frame.end = end;
    frame.chunk = &chunk;
    return run_activation(frame);
}

// A method that runs interpreted, called with its precomputed window
// shape (the loop's own call of it).
Value JitVM::interpret_method(const MethodMeta& mm, Value receiver, const Value* args, std::int32_t argc, int line) {
    const JitCallMeta& meta = mm.call;
    const std::uint64_t base = alloc_frame_regs(meta.frame_regs, line);
    Value* window = stack + base;
    window[0] = receiver;
    // The clamp has to come before the cast, or an argc of -1 would turn into 4294967295.
    const auto count = static_cast<std::uint32_t>(std::max(argc, 0));
    // The receiver takes slot 0 and the arguments start at slot 1. At most param_count of them are
    // copied, yet the full count is passed as well: 5 arguments for 3 parameters pass 3 and 5.
    fill_call_window(window, meta, 1, args, std::min(count, meta.param_count), count);
    check_frame_room(frame_count, line);
    CallFrame frame;
    start_call_frame(frame, base, meta, nullptr, mm.method, const_cast<JitChunk*>(mm.chunk), kNoRegister);
    return run_activation(frame);
}

// The caller's record shows the calling line in a trace: native code keeps
// no instruction pointer of its own.
void JitVM::note_call_site(CallFrame& caller, const JitInst* in) const {
    const JitChunk* chunk = caller.chunk;
    if (!chunk || chunk->code.empty()) return;
    const JitInst* first = chunk->code.data();
    // The stored ip is one past the instruction, so a call at index 7 stores 8. An address outside
    // the chunk's code is looked up among the site copies, and if it is not there either the
    // record keeps the ip it had.
    if (in >= first && in < first + chunk->code.size()) {
        caller.ip = static_cast<std::uint64_t>(in - first) + 1;
    } else if (!native_site_index_.empty()) {
        auto site = native_site_index_.find(in);
        if (site != native_site_index_.end()) caller.ip = site->second + 1;
    }
}

namespace {

// Every copy of an instruction the code calls through (the site copies and
// the scalar section's) learned at run time; its guards relearn when cleared.
void forget_site_copies(const NativeFunc& native) {
    // All five fields are reset together because the dispatch tests read them in combination. A
    // slot of -1 fails the function test, and cast to unsigned it becomes 4294967295, which fails
    // the bounds tests on runtimes_ and method_meta_.
    for (const auto& site : native.instruction_copies) {
        site->ic_slot = -1;
        site->ic_class = nullptr;
        site->ic_method = nullptr;
        site->ic_native = nullptr;
        site->ic_native_regs = 0;
    }
}

}  // namespace

// Covers the three tables that own native code. Only the variants need a null test, as a failed
// variant is stored as null while the other two tables receive nothing but successful compiles.
void JitVM::forget_native_site_caches() {
    for (auto& [index, native] : compiled_functions) forget_site_copies(*native);
    for (auto& [method, native] : compiled_methods) forget_site_copies(*native);
    for (auto& [method, variants] : method_variants_)
        for (auto& [cls, native] : variants)
            if (native) forget_site_copies(*native);
}

// A class called by name: the plain constructor builds the instance from
// the arguments; any other constructor runs on a new instance.
Value JitVM::construct_from_jit(Value* regs, JitInst& in, JitClassInfo* cls, const std::string& name) {
    JitMethodInfo* ctor = find_method(name, "생성자");
    // The Korean constructor name is looked up first, so init runs only when find_method finds no
    // 생성자 for the class.
    if (!ctor) ctor = find_method(name, "init");
    if (!ctor) return make_initialized_instance(cls, in.line);
    if (const std::vector<std::int32_t>* map = plain_ctor_fields(cls, ctor)) {
        // A class and a method without native code is how the site says "plain constructor";
        // dispatch_call_from_jit tests for exactly this combination on the next call.
        in.ic_class = cls;
        in.ic_method = ctor;
        in.ic_native = nullptr;
        in.ic_native_regs = 0;
        class_caches_set_ = true;
        // The class's runtime record remembers the decision for the next
        // call from this site (ic_slot indexes it, as in the loop).
        site_runtime(in, cls, name);
        return make_plain_ctor_instance(cls, ctor, *map, regs, in);
    }
    // The new instance is bound as the constructor's receiver and is also the value of the whole
    // call. Whatever the constructor itself returns is dropped.
    const Value instance = make_initialized_instance(cls, in.line);
    JitChunk& chunk = *frames[frame_count - 1].chunk;
    const std::uint64_t n = method_frame_regs(chunk, *ctor);
    const std::uint64_t base = alloc_frame_regs(n, in.line);
    bind_method_args(chunk, *ctor, stack + base, instance, regs + in.c, argc_of(in));
    // The code range is cut to the chunk, the end first and then the start against that end. With
    // 100 instructions, a range of 110 to 120 becomes the empty range 100 to 100.
    const std::uint64_t stop = std::min<std::uint64_t>(ctor->code_end, chunk.code.size());
    const std::uint64_t start = std::min<std::uint64_t>(ctor->code_start, stop);
    if (NativeFunc* native = native_method(ctor, chunk, cls)) {
        in.ic_class = cls;
        in.ic_method = ctor;
        in.ic_native = native->entry;
        in.ic_native_regs = native->register_count;
        class_caches_set_ = true;
        check_frame_room(frame_count, in.line);
        run_native_entry(native->entry, chunk, nullptr, ctor, stack + base, n, start, stop, true);
        // With escaping_ set the nil is only a placeholder and top is left alone. On a normal
        // return top goes back to base, which gives up the callee's window.
        if (escaping_) [[unlikely]] return Value::nil();
        top = base;
    } else {
        check_frame_room(frame_count, in.line);
        interpret_callee(chunk, nullptr, ctor, base, n, start, stop);
    }
    return instance;
}

// The common start of a call from native code: the caller's record notes
// the site, the machine stack must have room, and the collector's
// safepoint runs. The caller's chunk.
JitChunk& JitVM::enter_call_from_jit(const JitInst& in) {
    CallFrame& caller = frames[frame_count - 1];
    // The site is noted before anything that can throw or collect, so an error raised by the stack
    // check already has the right line in the caller's record.
    note_call_site(caller, &in);
    check_machine_stack(in.line);
    // The countdown is reloaded before the slow safepoint runs. Calls in between collect only
    // under string or tensor pressure, and the tensor test is made only if tensor bytes have
    // grown.
    if (--native_safepoints == 0) {
        native_safepoints = kSafepointPeriod;
        safepoint_slow(0);
    } else if (GC::string_gc_pressure() || (tensor_bytes_grew() && tensor_gc_pressure())) {
        run_gc();
    }
    return *caller.chunk;
}

// The cache fields of a site are read in combination. ic_native without ic_method is a compiled
// function, with ic_slot its index. ic_class and ic_method without ic_native is a plain
// constructor, with ic_slot an index into runtimes_. All three set is a compiled constructor. A
// site that matches none of these goes to the general path below, which fills the fields for next
// time.
Value JitVM::dispatch_call_from_jit(Value* regs, JitInst* in) {
    // Without a frame there is no caller record to note, and frame_count - 1 would wrap around.
    if (!current_chunk || frame_count == 0) return Value::nil();
    JitChunk& chunk = enter_call_from_jit(*in);
    const Value callee = regs[in->b];

    // A site that ran a compiled function: the same function again.
    if (in->ic_native && !in->ic_method && in->ic_slot >= 0 && callee.is_closure() &&
        callee.as_closure()->func_index == in->ic_slot &&
        static_cast<std::size_t>(in->ic_slot) < chunk.functions.size()) {
        // The match is on the function index, not on the closure object. Two closures of one
        // function share the cached code, and each call passes its own closure to
        // run_native_entry.
        const JitFuncInfo& fn = chunk.functions[static_cast<std::size_t>(in->ic_slot)];
        // Too many arguments skip the cached path on purpose: a call with 3 for a function of 2
        // parameters falls through to the general path, which throws the argument count error.
        if (in->aux <= static_cast<std::int32_t>(fn.params.size())) {
            const std::uint64_t n = function_frame_regs(chunk, fn);
            const std::uint64_t base = alloc_frame_regs(n, in->line);
            bind_function_args(chunk, fn, stack + base, regs + in->c, argc_of(*in));
            check_frame_room(frame_count, in->line);
            const Value result = run_native_entry(in->ic_native, chunk, callee.as_closure(), nullptr, stack + base, n,
                                                  fn.code_start, fn.code_end, true);
            if (escaping_) [[unlikely]] return Value::nil();
            top = base;
            return result;
        }
    }

    // A site that built a plain-constructor instance: the same again (a
    // class definition clears the caches and the runtime records).
    if (in->ic_class && in->ic_method && !in->ic_native && !callee.is_closure()) {
        const std::uint64_t i = static_cast<std::uint32_t>(in->ic_slot);
        if (i < runtimes_.size()) {
            const ClassRuntime& rt = *runtimes_[i];
            // The runtime record must still name the same class and constructor and still hold the
            // field map; otherwise the call is worked out afresh by name.
            if (rt.cls == in->ic_class && rt.ctor == in->ic_method && rt.plain)
                return make_plain_ctor_instance(in->ic_class, in->ic_method, *rt.plain, regs, *in);
        }
    }

    // A site that constructed with a compiled constructor: the same class
    // again, without looking anything up by name (a class definition
    // clears these caches).
    if (in->ic_class && in->ic_method && in->ic_native && !callee.is_closure()) {
        JitClassInfo* cls = in->ic_class;
        JitMethodInfo* ctor = in->ic_method;
        const Value instance = make_initialized_instance(cls, in->line);
        const std::uint64_t n = method_frame_regs(chunk, *ctor);
        const std::uint64_t base = alloc_frame_regs(n, in->line);
        bind_method_args(chunk, *ctor, stack + base, instance, regs + in->c, argc_of(*in));
        const std::uint64_t stop = std::min<std::uint64_t>(ctor->code_end, chunk.code.size());
        check_frame_room(frame_count, in->line);
        run_native_entry(in->ic_native, chunk, nullptr, ctor, stack + base, n,
                         std::min<std::uint64_t>(ctor->code_start, stop), stop, true);
        if (escaping_) [[unlikely]] return Value::nil();
        top = base;
        return instance;
    }

    if (callee.is_closure()) {
        GCClosure* closure = callee.as_closure();
        const std::int32_t index = closure->func_index;
        if (index < 0 || static_cast<std::size_t>(index) >= chunk.functions.size())
            throw JitThrow("invalid func_idx (CALL_FUNC)", in->line);
        const JitFuncInfo& fn = chunk.functions[static_cast<std::size_t>(index)];
        // Only a surplus is refused here. A call with fewer arguments than parameters goes on, and
        // bind_function_args receives the actual count.
        if (in->aux > static_cast<std::int32_t>(fn.params.size())) throw JitThrow(zevo::errors::ko::ArgumentCount.message, in->line);
        const std::uint64_t n = function_frame_regs(chunk, fn);
        const std::uint64_t base = alloc_frame_regs(n, in->line);
        bind_function_args(chunk, fn, stack + base, regs + in->c, argc_of(*in));
        const std::uint64_t stop = std::min<std::uint64_t>(fn.code_end, chunk.code.size());
        const std::uint64_t start = std::min<std::uint64_t>(fn.code_start, stop);
        check_frame_room(frame_count, in->line);
        if (NativeFunc* native = native_function(index, chunk)) {
            // These fields set up the first test of this method for the next call. Clearing
            // ic_method is what separates a function site from a constructor site.
            in->ic_slot = index;
            in->ic_method = nullptr;
            in->ic_native = native->entry;
            in->ic_native_regs = native->register_count;
            const Value result =
                run_native_entry(native->entry, chunk, closure, nullptr, stack + base, n, start, stop, true);
            if (escaping_) [[unlikely]] return Value::nil();
            top = base;
            return result;
        }
        // Nothing is cached on this path, so later calls come back through native_function, which
        // keeps counting until it compiles or refuses.
        return interpret_callee(chunk, closure, nullptr, base, n, start, stop);
    }

    // The callee is not a closure, so it is resolved by the name in the instruction. Without a
    // name the error text is made from the value itself.
    if (in->str < 0) throw JitThrow(format_undefined_function(zevo_message_value(callee)), in->line);
    const std::string& name = chunk.get_string(in->str);
    auto cls = classes.find(name);
    // The order decides which meaning a shared name has: a script class hides a builtin, a builtin
    // comes before exit, and what is left is an undefined function.
    if (cls != classes.end()) return construct_from_jit(regs, *in, &cls->second, name);
    if (ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(name)) return fn(regs + in->c, in->aux, in->line);
    if (name == "exit") zevo_exit_now();
    throw JitThrow(format_undefined_function(name), in->line);
}

Value JitVM::dispatch_method_call_from_jit(Value* regs, JitInst* in) {
    if (!current_chunk || frame_count == 0) return Value::nil();
    JitChunk& chunk = enter_call_from_jit(*in);
    const Value receiver = regs[in->b];
    // The arguments directly follow the receiver: with b = 4 the receiver is register 4 and the
    // first argument register 5. CALL_FUNC instead takes its arguments from register c.
    Value* args = regs + in->b + 1;
    // A site that ran this class's compiled method: the same again (built-in
    // methods never take instances, as in the loop).
    if (in->ic_native && in->ic_method && receiver.is_instance()) {
        GCInstance* inst = receiver.as_instance();
        if (inst->class_info && inst->class_info == in->ic_class) {
            JitMethodInfo* m = in->ic_method;
            // The window must be large enough for both the method's own frame and the cached code:
            // 12 frame registers and an ic_native_regs of 16 give 16.
            const std::uint64_t n = std::max<std::uint64_t>(method_frame_regs(chunk, *m),
                                                            static_cast<std::uint32_t>(std::max(in->ic_native_regs, 0)));
            const std::uint64_t base = alloc_frame_regs(n, in->line);
            bind_method_args(chunk, *m, stack + base, receiver, args, argc_of(*in));
            const std::uint64_t stop = std::min<std::uint64_t>(m->code_end, chunk.code.size());
            check_frame_room(frame_count, in->line);
            const Value result = run_native_entry(in->ic_native, chunk, nullptr, m, stack + base, n,
                                                  std::min<std::uint64_t>(m->code_start, stop), stop, true);
            if (escaping_) [[unlikely]] return Value::nil();
            top = base;
            return result;
        }
    }
    // A site that ran this class's method interpreted, and the method
    // never compiles: the same again, as the loop calls it.
    if (in->ic_method && !in->ic_native && receiver.is_instance()) {
        GCInstance* inst = receiver.as_instance();
        const std::uint64_t mi = static_cast<std::uint32_t>(in->ic_slot);
        if (inst->class_info && inst->class_info == in->ic_class && mi < method_meta_.size()) {
            const MethodMeta& mm = method_meta_[mi];
            // The record must match in method and chunk, and native_failed must be set. Until then
            // a call has to reach native_method, or the method would never be counted and
            // compiled.
            if (mm.method == in->ic_method && mm.chunk == &chunk && mm.native_failed)
                return interpret_method(mm, receiver, args, argc_of(*in), in->line);
        }
    }
    const std::string& name = chunk.get_string(in->str);
    Value out = Value::nil();
    // Built-in methods get the first chance; a true result means out holds the value and the call
    // is finished.
    if (dispatch_builtin_method(receiver, name, args, in->aux, in->line, out)) return out;
    switch (receiver.obj_kind()) {
    case GC_INSTANCE: {
        GCInstance* inst = receiver.as_instance();
        JitMethodInfo* m = nullptr;
        JitNativeEntry entry = nullptr;
        if (in->ic_native && in->ic_method && inst->class_info && inst->class_info == in->ic_class) {
            m = in->ic_method;
            entry = in->ic_native;
        } else {
            m = find_method(inst->type_name(), name);
            if (!m) {
                // With no method of that name, a callable stored in a field of the instance is
                // tried. If there is none, the call yields nil rather than an error.
                if (!dispatch_instance_callable_field(receiver, name, args, in->aux, in->line, out)) out = Value::nil();
                return out;
            }
        }
        const std::uint64_t n = method_frame_regs(chunk, *m);
        const std::uint64_t base = alloc_frame_regs(n, in->line);
        bind_method_args(chunk, *m, stack + base, receiver, args, argc_of(*in));
        const std::uint64_t stop = std::min<std::uint64_t>(m->code_end, chunk.code.size());
        const std::uint64_t start = std::min<std::uint64_t>(m->code_start, stop);
        if (!entry) {
            // The receiver's class is passed so that an inherited method can get its own variant.
            // The class is also the cache key, so without class_info the code runs but the site
            // remembers nothing.
            if (NativeFunc* native = native_method(m, chunk, inst->class_info)) {
                entry = native->entry;
                if (inst->class_info) {
                    in->ic_class = inst->class_info;
                    in->ic_method = m;
                    in->ic_native = entry;
                    in->ic_native_regs = native->register_count;
                    class_caches_set_ = true;
                }
            }
        }
        check_frame_room(frame_count, in->line);
        if (!entry) {
            if (inst->class_info) {
                // Remembered once the method is known never to compile.
                auto meta = method_meta_index_.find(m);
                if (meta != method_meta_index_.end() && method_meta_[meta->second].native_failed &&
                    method_meta_[meta->second].chunk == &chunk) {
                    in->ic_class = inst->class_info;
                    in->ic_method = m;
                    in->ic_native = nullptr;
                    in->ic_native_regs = 0;
                    // Here ic_slot is an index into method_meta_, unlike at a CALL_FUNC site. The
                    // interpreted test near the top of this method reads it back.
                    in->ic_slot = static_cast<std::int32_t>(meta->second);
                    class_caches_set_ = true;
                }
            }
            return interpret_callee(chunk, nullptr, m, base, n, start, stop);
        }
        const Value result = run_native_entry(entry, chunk, nullptr, m, stack + base, n, start, stop, true);
        if (escaping_) [[unlikely]] return Value::nil();
        top = base;
        return result;
    }
    case GC_ARRAY:
    case GC_STRING:
    case GC_DICT: return own_container_method(*in, receiver, args);
    default: return Value::nil();
    }
}

// Definition goes through the same define_class the interpreter path uses, with the register count
// and chunk taken from the running frame's record.
void JitVM::jit_def_class(Value* regs, JitInst* in) {
    if (!current_chunk || frame_count == 0) return;
    const CallFrame& frame = frames[frame_count - 1];
    define_class(*in, regs, frame.nregs, *frame.chunk);
}

// ---- entry points ----------------------------------------------------------------

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_call(JitVM* vm, Value* regs, JitInst* in) {
    // The Value travels to native code as its raw bits. The dispatch runs inside the wrapper, so a
    // JitThrow meets holding_call_errors before it could reach the native caller.
    return holding_call_errors(vm, in->line, [&] { return vm->dispatch_call_from_jit(regs, in).bits; });
}

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_method_call(JitVM* vm, Value* regs, JitInst* in) {
    return holding_call_errors(vm, in->line, [&] { return vm->dispatch_method_call_from_jit(regs, in).bits; });
}

// The nil exists only because the wrapped callable has to return a value; nothing is handed back
// to native code.
ZEVO_JIT_ENTRY void zevo_jit_def_class(JitVM* vm, Value* regs, JitInst* in) {
    holding_errors(vm, [&] {
        vm->jit_def_class(regs, in);
        return Value::kNil;
    });
}

namespace {

// A record kept in registers that escapes: built exactly when its class
// is a parentless one with as many fields as arguments, else constructed
// by an ordinary call of the class.
std::uint64_t materialize_scalar_record(JitVM* vm, Value* regs, JitInst* in) {
    if (vm->current_chunk && in->str >= 0 && (in->aux == 2 || in->aux == 3)) {
        auto cls = vm->classes.find(vm->current_chunk->get_string(in->str));
        // A class with no parent, two field defaults and aux 2 is built directly from its two
        // arguments. Three arguments for the same class do not match its field count, so they take
        // the ordinary call, as does an unknown class name.
        if (cls != vm->classes.end() && cls->second.parent.empty() &&
            cls->second.field_defaults.size() == static_cast<std::size_t>(in->aux)) {
            const Value* args = regs + in->c;
            if (in->aux == 2) return zevo_jit_construct_exact2(&cls->second, args[0].bits, args[1].bits);
            return zevo_jit_construct_exact3(&cls->second, args[0].bits, args[1].bits, args[2].bits);
        }
    }
    return vm->dispatch_call_from_jit(regs, in).bits;
}

}  // namespace

ZEVO_JIT_ENTRY std::uint64_t zevo_jit_materialize_scalar_record(JitVM* vm, Value* regs, JitInst* in) {
    return holding_errors(vm, [&] { return materialize_scalar_record(vm, regs, in); });
}

// Takes the window as a register index and turns it into an address, so base 40 closes from stack
// + 40. The entry below is given the address itself.
ZEVO_JIT_ENTRY void zevo_jit_close_window(JitVM* vm, std::uint64_t base) { vm->close_upvalues(vm->stack + base); }

ZEVO_JIT_ENTRY void zevo_jit_close_upvalues(JitVM* vm, Value* from) { vm->close_upvalues(from); }
