// Registers, block scopes and the resolution of names to locals, upvalues
// and globals.
#include <stdexcept>

#include "bytecode/compiler.h"

// Registers are handed out as a stack: top is the next free one, and max keeps the highest top
// reached, because leaving a block lowers top again.
std::uint16_t CompilerEnv::alloc_reg() {
    // R65534 is the last register given out; it leaves top at 65535, and the next call throws.
    if (top == 0xFFFF) throw std::runtime_error("register limit exceeded (max 65535)");
    const std::uint16_t r = top++;
    if (max < top) max = top;
    return r;
}

namespace {

// Stands for an end not known yet; the ScopeGuard destructor replaces it with the code size at the
// block's end.
constexpr std::uint64_t kScopeOpen = UINT64_MAX;

}  // namespace

// A second definition of a name replaces the first in locals; the copy held by the block's
// ScopeGuard brings the outer one back.
void CompilerEnv::define_local(const std::string& name, std::uint16_t reg) {
    locals[name] = reg;
    if (reg_names.size() < static_cast<std::size_t>(reg) + 1) reg_names.resize(reg + 1u);
    reg_names[reg] = name;
    if (open_scopes > 0 && code) scoped_names.push_back(JitScopedName{name, reg, code->size(), kScopeOpen});
}

namespace {

// Entries are matched by where the value lives, not by name, so one captured register or outer
// upvalue takes one slot however often it is used. upvalue_names grows in step with upvalues.
int find_or_add_upvalue(CompilerEnv& env, const std::string& name, std::uint8_t is_local, std::int32_t index) {
    std::vector<UpvalueDesc>& ups = env.upvalues;
    for (std::size_t i = 0; i < ups.size(); ++i) {
        if (ups[i].is_local == is_local && ups[i].index == index) return static_cast<int>(i);
    }
    ups.push_back(UpvalueDesc{is_local, index});
    env.upvalue_names.push_back(name);
    return static_cast<int>(ups.size() - 1);
}

}  // namespace

// The chain of envs is as long as callables are nested in the source, which
// the compiler's depth bound limits, so plain recursion is safe here.
int CompilerEnv::resolve_upvalue(const std::string& name) {
    if (enclosing == nullptr) return -1;
    auto it = enclosing->locals.find(name);
    int up = -1;
    if (it != enclosing->locals.end()) {
        if (no_capture_owner.empty()) {
            // Noted so that close_scope can tell that a closure holds this register.
            enclosing->captured.push_back(it->second);
            return find_or_add_upvalue(*this, name, 1, it->second);
        }
        up = kCaptureRefused;
        refused_by = this;
    } else {
        // For a variable two callables out, the middle env gets an entry with is_local 1 and the
        // register, and this env one with is_local 0 and the middle entry's index.
        up = enclosing->resolve_upvalue(name);
        if (up == kCaptureRefused) refused_by = enclosing->refused_by;
        else if (up >= 0 && !no_capture_owner.empty()) {
            up = kCaptureRefused;
            refused_by = this;
        }
    }
    if (up < 0) return up;
    return find_or_add_upvalue(*this, name, 0, up);
}

// Saves whole copies of the name maps but only the lengths of the two lists, which keep growing
// after the block.
JitCompiler::ScopeGuard::ScopeGuard(CompilerEnv& env)
    : env_(env),
      top_(env.top),
      captured_mark_(env.captured.size()),
      locals_(env.locals),
      reg_names_(env.reg_names),
      names_mark_(env.scoped_names.size()) {
    ++env.open_scopes;
}

JitCompiler::ScopeGuard::~ScopeGuard() {
    // The names this block defined go out of scope here.
    --env_.open_scopes;
    const std::uint64_t here = env_.code ? env_.code->size() : 0;
    // Names of inner blocks already have their end and keep it; only those still open close here.
    for (std::size_t k = names_mark_; k < env_.scoped_names.size(); ++k)
        if (env_.scoped_names[k].end == kScopeOpen) env_.scoped_names[k].end = here;
    env_.top = top_;
    env_.locals = std::move(locals_);
    env_.reg_names = std::move(reg_names_);
}

void JitCompiler::emit_load_var(const std::string& name, std::uint16_t dst, std::int32_t line,
                                bool quiet) {
    // A name declared global skips the search, even when a local of that name exists.
    if (!env->declared_globals.count(name)) {
        auto it = env->locals.find(name);
        if (it != env->locals.end()) {
            emit(JitOp::MOVE, dst, it->second, 0, 0, -1, line);
            return;
        }
        const int up = env->resolve_upvalue(name);
        if (up >= 0) {
            emit(JitOp::LOAD_UPVAL, dst, 0, 0, up, -1, line);
            return;
        }
        if (up == CompilerEnv::kCaptureRefused) refuse_capture(name, line);
    }
    emit(JitOp::LOAD_GLOBAL, dst, 0, 0, chunk.add_global(name), quiet ? 1 : -1, line);
}

// Returns true only when the name became a new local living in src itself. No instruction is
// emitted then, so src must stay reserved for the variable.
bool JitCompiler::emit_store_var(const std::string& name, std::uint16_t src, std::int32_t line) {
    if (env->declared_globals.count(name)) {
        emit(JitOp::STORE_GLOBAL, src, 0, 0, chunk.add_global(name), -1, line);
        return false;
    }
    auto it = env->locals.find(name);
    if (it != env->locals.end()) {
        emit(JitOp::MOVE, it->second, src, 0, 0, -1, line);
        return false;
    }
    const int up = env->resolve_upvalue(name);
    if (up >= 0) {
        emit(JitOp::STORE_UPVAL, src, 0, 0, up, -1, line);
        return false;
    }
    if (up == CompilerEnv::kCaptureRefused) refuse_capture(name, line);
    if (env->enclosing != nullptr) {
        env->define_local(name, src);
        return true;
    }
    emit(JitOp::STORE_GLOBAL, src, 0, 0, chunk.add_global(name), -1, line);
    return false;
}

void JitCompiler::refuse_capture(const std::string& name, std::int32_t line) const {
    const std::string owner = env->refused_by ? env->refused_by->no_capture_owner : std::string("a method");
    throw MethodCaptureError("'" + name + "' is a local variable of the code around the class; " + owner +
                                 " cannot use it, because methods capture no variables (pass it as an "
                                 "argument or keep it in a field)",
                             line);
}

// The mark leaves out captures made before the block, and base leaves out registers that belong to
// outer blocks.
bool JitCompiler::captured_since(std::size_t mark, std::uint16_t base) const {
    for (std::size_t i = mark; i < env->captured.size(); ++i)
        if (env->captured[i] >= base) return true;
    return false;
}

// Has to run at the block's end while the guard still exists, since both the mark and the base
// come from it.
void JitCompiler::close_scope(const ScopeGuard& scope, std::int32_t line) {
    if (captured_since(scope.captured_mark(), scope.base()))
        emit(JitOp::CLOSE_UPVALS, scope.base(), 0, 0, 0, -1, line);
}
