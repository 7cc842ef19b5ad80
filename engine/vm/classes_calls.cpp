// The slow halves of the loop's class opcodes: method calls that miss
// their site cache, construction, super calls and field access that miss.
// The loop's inline paths (interpreter.cpp) handle the cache hits; these
// fill the caches, tied to the receiver's class record.
#include <algorithm>
#include <memory>
#include <string>

#include "vm/gc.h"
#include "jit/native_compiler.h"
#include "vm/builtin_methods_names.h"
#include "vm/error_texts.h"
#include "vm/objects.h"
#include "vm/vm.h"

namespace {

constexpr const char* kNilDeref = zevo::errors::ko::NilDereference.message;

inline std::int32_t argc_of(const JitInst& in) { return in.aux > 0 ? in.aux : 0; }

// Integer of an argument, with a negative value counted from the end.
inline std::int64_t position_arg(Value v, std::size_t length) {
    std::int64_t i = zevo_position_from_double(v.to_num());
    if (i < 0) i += static_cast<std::int64_t>(length);
    return i;
}

}  // namespace

// ---- frames ---------------------------------------------------------------------------

void JitVM::push_meta_frame(const MethodMeta& mm, Value receiver, const Value* args,
                            std::int32_t argc, std::uint16_t ret_reg, int line) {
    JitChunk* chunk = frames[frame_count - 1].chunk;
    if (mm.chunk != chunk) {
        push_method_frame(mm.method, receiver, args, argc, ret_reg, line);
        return;
    }
    const JitCallMeta& meta = mm.call;
    const std::uint64_t base = alloc_frame_regs(meta.frame_regs, line);
    Value* window = stack + base;
    window[0] = receiver;
    const std::uint32_t count = argc > 0 ? static_cast<std::uint32_t>(argc) : 0;
    fill_call_window(window, meta, 1, args, std::min(count, meta.param_count), count);
    start_call_frame(push_frame(line), base, meta, nullptr, mm.method, chunk, ret_reg);
}

void JitVM::push_method_frame(JitMethodInfo* m, Value receiver, const Value* args,
                              std::int32_t argc, std::uint16_t ret_reg, int line) {
    JitChunk* chunk = frames[frame_count - 1].chunk;
    const std::uint64_t n = method_frame_regs(*chunk, *m);
    const std::uint64_t base = alloc_frame_regs(n, line);
    bind_method_args(*chunk, *m, stack + base, receiver, args, argc);
    CallFrame& frame = push_frame(line);
    const std::uint64_t stop = std::min<std::uint64_t>(m->code_end, chunk->code.size());
    frame.base = base;
    frame.nregs = n;
    frame.closure = nullptr;
    frame.method = m;
    frame.ip = std::min(m->code_start, stop);
    frame.end = stop;
    frame.chunk = chunk;
    frame.has_handler = 0;
    frame.handler_ip = -1;
    frame.catch_reg = 0;
    frame.ret_reg = ret_reg;
}

// The interpreter counts the calls and compiles a method after its 4th;
// the site then enters the code compiled for the receiver's class.
void JitVM::method_native_step(JitInst& in, JitMethodInfo* m) {
    if (in.ic_native) return;
    auto meta = method_meta_index_.find(m);
    if (NativeFunc* native = native_method(m, *frames[frame_count - 1].chunk, in.ic_class)) {
        in.ic_native = native->entry;
        in.ic_native_regs = native->register_count;
    } else if (failed_methods.count(m) != 0 && meta != method_meta_index_.end()) {
        method_meta_[meta->second].native_failed = 1;
    }
}

// ---- method calls ------------------------------------------------------------------------

bool JitVM::method_call(JitInst& in, Value* regs) {
    const JitChunk& chunk = *frames[frame_count - 1].chunk;
    const std::string& name = chunk.get_string(in.str);
    const Value receiver = regs[in.b];
    Value* args = regs + in.b + 1;
    Value out = Value::nil();
    // `d.has(k)` with a string key on a dictionary that is no module object:
    // the entry it finds is kept for the `d[k]` that usually follows.
    if (exec_ && receiver.is_dict() && in.aux == 1 && args[0].is_str() &&
        BuiltinMethods::lookup_method(name) == BuiltinMethods::MethodId::Contains) {
        static const std::string kModuleKey = "__module";
        GCDict* dict = receiver.as_dict();
        if (exec_->plain_dict.holds(dict) || dict->entries.find(kModuleKey) == dict->entries.end()) {
            exec_->plain_dict.see(dict);
            const GCString* key = args[0].as_string();
            const auto it = dict->entries.find(key->str);
            if (it != dict->entries.end()) exec_->key_memo.remember(dict, key, &*it);
            regs[in.a] = Value::boolean(it != dict->entries.end());
            return false;
        }
    }
    if (dispatch_builtin_method(receiver, name, args, in.aux, in.line, out)) {
        regs[in.a] = out;
        return false;
    }
    switch (receiver.obj_kind()) {
    case GC_INSTANCE: {
        GCInstance* inst = receiver.as_instance();
        JitMethodInfo* m = find_method(inst->type_name(), name);
        if (!m) {
            out = Value::nil();
            if (!dispatch_instance_callable_field(receiver, name, args, in.aux, in.line, out))
                out = Value::nil();
            regs[in.a] = out;
            return false;
        }
        auto meta = method_meta_index_.find(m);
        if (inst->class_info) {
            // Native code learned for another method, or for another class
            // (a method a class inherits is compiled for each class that
            // runs it), is not this one's.
            if (in.ic_method != m || in.ic_class != inst->class_info) {
                in.ic_native = nullptr;
                in.ic_native_regs = 0;
            }
            in.ic_method = m;
            in.ic_class = inst->class_info;
            in.ic_slot = meta != method_meta_index_.end() ? static_cast<std::int32_t>(meta->second) : -1;
            class_caches_set_ = true;
            if (jit_enabled) method_native_step(in, m);
        }
        if (meta != method_meta_index_.end())
            push_meta_frame(method_meta_[meta->second], receiver, args, argc_of(in), in.a, in.line);
        else
            push_method_frame(m, receiver, args, argc_of(in), in.a, in.line);
        return true;
    }
    case GC_ARRAY:
    case GC_STRING:
    case GC_DICT: regs[in.a] = own_container_method(in, receiver, args); return false;
    default: regs[in.a] = Value::nil(); return false;
    }
}

// The few container methods the loop keeps for itself, reached only for
// names the built-in method tables leave alone.
Value JitVM::own_container_method(const JitInst& in, Value receiver, Value* args) {
    const std::string& name = frames[frame_count - 1].chunk->get_string(in.str);
    if (receiver.is_arr()) {
        auto& elements = receiver.as_array()->elements;
        const std::size_t length = elements.size();
        if (name == "remove") {
            const std::int64_t i = in.aux >= 1 ? position_arg(args[0], length) : static_cast<std::int64_t>(length) - 1;
            if (i < 0 || i >= static_cast<std::int64_t>(length)) return Value::nil();
            const Value removed = elements[static_cast<std::size_t>(i)];
            elements.erase(elements.begin() + i);
            return removed;
        }
        if (name == "clear") {
            elements.clear();
            return Value::nil();
        }
        if (name == "insert") {
            if (in.aux >= 2) {
                const std::int64_t i = std::clamp<std::int64_t>(position_arg(args[0], length), 0,
                                                               static_cast<std::int64_t>(length));
                elements.insert(elements.begin() + i, args[1]);
            }
            return Value::nil();
        }
    } else if (receiver.is_dict() && name == "clear") {
        receiver.as_dict()->entries.clear();
    }
    return Value::nil();
}

bool JitVM::super_call(JitInst& in, Value* regs) {
    const CallFrame& frame = frames[frame_count - 1];
    const std::string& name = frame.chunk->get_string(in.str);
    // The parent of the class that defines the running method, not of the
    // receiver's class: a chain of super calls climbs one class each time.
    JitClassInfo* owner = frame.method ? method_owner(frame.method) : nullptr;
    JitMethodInfo* target = nullptr;
    if (owner && in.ic_class == owner && in.ic_method) {
        target = in.ic_method;
    } else if (owner && !owner->parent.empty()) {
        target = find_method(owner->parent, name);
        if (target) {
            in.ic_class = owner;
            in.ic_method = target;
            class_caches_set_ = true;
        }
    }
    if (!target) throw JitThrow(std::string(zevo::errors::ko::UndefinedFunction.message) + ": '" + name + "'", in.line);
    push_method_frame(target, regs[0], regs + in.b, argc_of(in), in.a, in.line);
    return true;
}

// ---- construction -------------------------------------------------------------------------

bool JitVM::construct(JitInst& in, JitClassInfo* cls, const std::string& key, Value* regs,
                      std::uint16_t args_from, bool allow_plain) {
    ClassRuntime& rt = site_runtime(in, cls, key);
    // Initializers may define classes and so drop `rt`: read it first.
    JitMethodInfo* const ctor = rt.ctor;
    const std::uint32_t ctor_meta = rt.ctor_meta;
    // Traced, profiled and debugged runs keep seeing such a constructor run.
    if (rt.plain_retries != 0 && allow_plain && !hooked_run()) [[unlikely]] {
        rt.plain = plain_ctor_fields(cls, ctor);
        rt.plain_retries = rt.plain || plain_ctor_rejected.count(ctor) != 0 ? 0 : rt.plain_retries - 1;
    }
    if (allow_plain && ctor && rt.plain) {
        const Value v = make_plain_ctor_instance(cls, ctor, *rt.plain, regs, in);
        regs[in.a] = v;
        in.ic_method = ctor;
        in.ic_native = nullptr;
        in.ic_native_regs = 0;
        return false;
    }
    const Value v = make_instance_with(cls, rt, in.line);
    regs[in.a] = v;
    if (!ctor) return false;
    if (ctor_meta < method_meta_.size() && method_meta_[ctor_meta].method == ctor)
        push_meta_frame(method_meta_[ctor_meta], v, regs + args_from, argc_of(in), kNoRegister, in.line);
    else
        push_method_frame(ctor, v, regs + args_from, argc_of(in), kNoRegister, in.line);
    return true;
}

bool JitVM::new_instance_op(JitInst& in, Value* regs) {
    const std::string& name = frames[frame_count - 1].chunk->get_string(in.str);
    JitClassInfo* cls = in.ic_class;
    if (!cls) {
        auto it = classes.find(name);
        if (it != classes.end()) {
            cls = &it->second;
            in.ic_class = cls;
            class_caches_set_ = true;
        }
    }
    if (cls) return construct(in, cls, name, regs, in.b, false);
    // No such class: a bare instance that only carries the name.
    regs[in.a] = Value::object(GC::allocate<GCInstance>(name));
    return false;
}

// ---- fields ----------------------------------------------------------------------------------

namespace {

// Grows an instance to its class's field count (a class can gain fields
// after the instance was made) and far enough to hold `slot`.
inline void reach_field(GCInstance* inst, const JitClassInfo* cls, std::uint64_t slot) {
    std::uint64_t want = std::max<std::uint64_t>(cls->field_defaults.size(), slot + 1);
    if (inst->fields.size < want) inst->fields.resize(want, Value::nil());
}

}  // namespace

Value JitVM::dot_get_slow(JitInst& in, Value object) {
    if (object.is_nil()) throw JitThrow(kNilDeref, in.line);
    const std::string& name = frames[frame_count - 1].chunk->get_string(in.str);
    switch (object.obj_kind()) {
    case GC_DICT: return object.dict_get(name);
    case GC_INSTANCE: {
        GCInstance* inst = object.as_instance();
        JitClassInfo* cls = instance_class(inst);
        if (!cls) return Value::nil();
        auto f = cls->field_index.find(name);
        if (f == cls->field_index.end() || f->second < 0) return Value::nil();
        const auto slot = static_cast<std::uint64_t>(f->second);
        reach_field(inst, cls, slot);
        in.ic_slot = f->second;
        in.ic_class = cls;
        class_caches_set_ = true;
        return inst->fields.data[slot];
    }
    default: return Value::nil();
    }
}

void JitVM::dot_set_slow(JitInst& in, Value object, Value value) {
    const std::string& name = frames[frame_count - 1].chunk->get_string(in.str);
    switch (object.obj_kind()) {
    case GC_DICT: object.dict_set(name, value); return;
    case GC_INSTANCE: {
        GCInstance* inst = object.as_instance();
        JitClassInfo* cls = instance_class(inst);
        if (!cls) return;
        auto f = cls->field_index.find(name);
        std::int32_t index;
        if (f != cls->field_index.end() && f->second >= 0) {
            index = f->second;
        } else if (f == cls->field_index.end()) {
            // A new field of the class: every instance sees it (nil) from now on.
            index = static_cast<std::int32_t>(cls->field_index.size());
            cls->field_index.emplace(name, index);
            cls->field_defaults.push_back(Value::nil());
        } else {
            return;
        }
        const auto slot = static_cast<std::uint64_t>(index);
        reach_field(inst, cls, slot);
        inst->fields.data[slot] = value;
        in.ic_slot = index;
        in.ic_class = cls;
        class_caches_set_ = true;
        return;
    }
    default: return;
    }
}
