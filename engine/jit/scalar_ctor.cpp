// The plain-constructor test of the scalar planner: a call that builds a
// parentless record class of two or three fields whose constructor only
// copies its parameters into them, in order. Such a call can be replaced
// by registers, since nothing else happens when it runs.
#include <cstdlib>
#include <functional>
#include <iostream>

#include "jit/native_compiler.h"
#include "jit/native_scratch.h"

namespace {

// The literal is split because a hex escape takes as many hex digits as follow; joined up, the f
// of field would become part of it.
constexpr const char* kFieldInitializer = "\x1F" "field_init";

// The field initializer runs before the constructor; skipping it is only
// unseen when it stores nothing but constants into the receiver (the
// constructor then overwrites every field). Anything else may have effects.
bool quiet_field_initializer(const JitChunk& chunk, const JitClassInfo& cls) {
    auto init = cls.methods.find(kFieldInitializer);
    if (init == cls.methods.end()) return true;
    const JitMethodInfo& m = init->second;
    if (m.code_start > m.code_end || m.code_end > chunk.code.size()) return false;
    for (std::uint64_t i = m.code_start; i < m.code_end; ++i) {
        const JitInst& in = chunk.code[i];
        switch (in.opcode()) {
        case JitOp::LOAD_CONST:
        case JitOp::LOAD_NIL:
        case JitOp::LOAD_BOOL:
        case JitOp::RETURN_NONE: break;
        case JitOp::DOT_SET:
            // Register 0 holds the receiver in a method; a store into another object would outlive
            // the call and could not be skipped.
            if (in.a != 0) return false;
            break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

void NativeCompiler::scalar_ctor_rejected(const char* reason, const JitInst& call, const JitClassInfo* cls,
                                          const JitMethodInfo* ctor) const {
    if (!std::getenv("ZEVO_JIT_DIAG")) return;
    std::cerr << "[JIT diag] scalar ctor rejected at " << reason << " nargs=" << call.aux
              << " class=" << (cls ? cls->name : std::string("<none>"))
              << " method=" << (ctor ? ctor->name : std::string("<none>"))
              << " native=" << (call.ic_native ? 1 : 0) << "\n";
}

bool NativeCompiler::scalar_exact_plain_ctor(const JitInst& call, JitClassInfo*& cls, JitMethodInfo*& ctor) {
    // The instruction's index is needed to look up its learned caches, and pointer subtraction is
    // defined only within one array. std::less gives a total order even for unrelated pointers, so
    // a call held outside the chunk is detected and supplies its own caches.
    const JitInst* first = chunk->code.data();
    const bool in_chunk = std::less_equal<const JitInst*>()(first, &call) &&
                          std::less<const JitInst*>()(&call, first + chunk->code.size());
    const JitInst& caches = in_chunk ? call_caches(static_cast<std::uint64_t>(&call - first), call) : call;
    cls = caches.ic_class;
    ctor = caches.ic_method;
    const auto reject = [&](const char* reason) {
        scalar_ctor_rejected(reason, caches, cls, ctor);
        return false;
    };
    // When the caches lack the class or the constructor, the class is looked up by the name in the
    // call.
    if (!cls || !ctor) {
        if (call.str < 0 && !cls) return reject("shape");
        if (call.str >= 0) {
            if (chunk->classes.empty()) return reject("shape");
            const std::string& name = chunk->get_string(call.str);
            std::size_t named = 0;
            JitClassInfo* found = nullptr;
            JitMethodInfo* found_ctor = nullptr;
            for (const JitClassInfo& c : chunk->classes) {
                if (c.name != name) continue;
                ++named;
                found = const_cast<JitClassInfo*>(&c);
                auto init = c.methods.find("init");
                if (init == c.methods.end()) init = c.methods.find("생성자");
                found_ctor = init != c.methods.end() ? const_cast<JitMethodInfo*>(&init->second) : nullptr;
            }
            // The count is tested first because found is null when no class matched. Both outputs
            // are cleared so that a half-filled cache entry is not handed back.
            if (named != 1 || !found->parent.empty()) {
                cls = nullptr;
                ctor = nullptr;
                return reject("shape");
            }
            cls = found;
            ctor = found_ctor;
        }
    }
    std::size_t same_name = 0;
    for (const JitClassInfo& c : chunk->classes)
        if (cls && c.name == cls->name) ++same_name;
    const std::int32_t argc = call.aux;
    // The argument count has to equal both the parameter and the field count, so that no default
    // is needed and the constructor overwrites every field. A second class of the same name makes
    // the match ambiguous.
    if (call.opcode() != JitOp::CALL_FUNC || (argc != 2 && argc != 3) || !ctor || !cls || same_name != 1 ||
        !cls->parent.empty() || !quiet_field_initializer(*chunk, *cls) || static_cast<std::size_t>(argc) != ctor->params.size() ||
        static_cast<std::size_t>(argc) != cls->field_defaults.size())
        return reject("shape");
    const auto n = static_cast<std::uint64_t>(argc);
    for (std::uint64_t k = 0; k < n; ++k) {
        // Parameter k must carry the name of field k: for (x, y), x needs index 0 and y index 1.
        // The planner relies on this when it uses a field's index to pick a register.
        auto f = cls->field_index.find(ctor->params[k]);
        if (f == cls->field_index.end() || f->second != static_cast<std::int32_t>(k)) return reject("field-map");
    }
    const std::uint64_t start = ctor->code_start, stop = ctor->code_end;
    if (start > stop || stop > chunk->code.size() || stop - start < 3 * n + 1) return reject("range");
    // A body longer than the copies plus the return is accepted only when it opens with the
    // default-argument marker.
    if (stop - start != 3 * n + 1 && jit_default_arg_count_reg(*chunk, start, 1, n) < 0)
        return reject("default-marker");
    // Each field takes three instructions, and one return follows them. With n = 2 and stop = 20,
    // tail is 13: the copies occupy 13 to 15 and 16 to 18, and the return sits at 19.
    const std::uint64_t tail = stop - 1 - 3 * n;
    for (std::uint64_t j = 0; j < n; ++j) {
        const JitInst& self = chunk->code[tail + 3 * j];
        const JitInst& value = chunk->code[tail + 3 * j + 1];
        const JitInst& store = chunk->code[tail + 3 * j + 2];
        // Register 0 is the receiver, so parameter j arrives in register j + 1.
        const bool ok = self.opcode() == JitOp::MOVE && self.b == 0 && value.opcode() == JitOp::MOVE &&
                        value.b == j + 1 && store.opcode() == JitOp::DOT_SET && store.a == self.a &&
                        store.b == value.a && store.str >= 0 && chunk->get_string(store.str) == ctor->params[j];
        if (!ok) return reject("setter-tail");
    }
    if (chunk->code[stop - 1].opcode() != JitOp::RETURN_NONE) return reject("return-tail");
    return true;
}
