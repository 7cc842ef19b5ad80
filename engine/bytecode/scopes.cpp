// Registers, block scopes and the resolution of names to locals, upvalues
// and globals.
#include <stdexcept>

#include "bytecode/compiler.h"

std::uint16_t CompilerEnv::alloc_reg() {
    if (top == 0xFFFF) throw std::runtime_error("register limit exceeded (max 65535)");
    const std::uint16_t r = top++;
    if (max < top) max = top;
    return r;
}

namespace {

constexpr std::uint64_t kScopeOpen = UINT64_MAX;

}  // namespace

void CompilerEnv::define_local(const std::string& name, std::uint16_t reg) {
    locals[name] = reg;
    if (reg_names.size() < static_cast<std::size_t>(reg) + 1) reg_names.resize(reg + 1u);
    reg_names[reg] = name;
    if (open_scopes > 0 && code) scoped_names.push_back(JitScopedName{name, reg, code->size(), kScopeOpen});
}

namespace {

int find_or_add_upvalue(std::vector<UpvalueDesc>& ups, std::uint8_t is_local, std::int32_t index) {
    for (std::size_t i = 0; i < ups.size(); ++i) {
        if (ups[i].is_local == is_local && ups[i].index == index) return static_cast<int>(i);
    }
    ups.push_back(UpvalueDesc{is_local, index});
    return static_cast<int>(ups.size() - 1);
}

}  // namespace

// The chain of envs is as long as callables are nested in the source, which
// the compiler's depth bound limits, so plain recursion is safe here.
int CompilerEnv::resolve_upvalue(const std::string& name) {
    if (enclosing == nullptr) return -1;
    auto it = enclosing->locals.find(name);
    if (it != enclosing->locals.end()) return find_or_add_upvalue(upvalues, 1, it->second);
    const int up = enclosing->resolve_upvalue(name);
    if (up < 0) return -1;
    return find_or_add_upvalue(upvalues, 0, up);
}

JitCompiler::ScopeGuard::ScopeGuard(CompilerEnv& env)
    : env_(env), top_(env.top), locals_(env.locals), reg_names_(env.reg_names), names_mark_(env.scoped_names.size()) {
    ++env.open_scopes;
}

JitCompiler::ScopeGuard::~ScopeGuard() {
    // The names this block defined go out of scope here.
    --env_.open_scopes;
    const std::uint64_t here = env_.code ? env_.code->size() : 0;
    for (std::size_t k = names_mark_; k < env_.scoped_names.size(); ++k)
        if (env_.scoped_names[k].end == kScopeOpen) env_.scoped_names[k].end = here;
    env_.top = top_;
    env_.locals = std::move(locals_);
    env_.reg_names = std::move(reg_names_);
}

void JitCompiler::emit_load_var(const std::string& name, std::uint16_t dst, std::int32_t line,
                                bool quiet) {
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
    }
    emit(JitOp::LOAD_GLOBAL, dst, 0, 0, chunk.add_global(name), quiet ? 1 : -1, line);
}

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
    if (env->enclosing != nullptr) {
        env->define_local(name, src);
        return true;
    }
    emit(JitOp::STORE_GLOBAL, src, 0, 0, chunk.add_global(name), -1, line);
    return false;
}
