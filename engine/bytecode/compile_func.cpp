// Functions, lambdas, classes and the default-argument prologue. Every body
// lies inline in the one instruction array and is jumped over where it is
// defined.
#include <stdexcept>

#include "bytecode/compiler_internal.h"

namespace {

// Compiles callables and classes into chunk.functions and chunk.classes, whose entries record a
// code range, a register count and register names. Each body is compiled in its own CompilerEnv,
// made current by a CallableScope: parameters take the first registers, then come the default
// prologue, the statements and a closing RETURN_NONE. The finished environment is read into the
// entry once the scope has closed. Functions become values through MAKE_LAMBDA, classes through
// DEF_CLASS, each naming its entry by index.
const char* const kArgcName = "\x1f" "argc";
// The literal is split after \x1f because a hex escape swallows every hex digit that follows it:
// joined up, the f of field_init would become part of the escape, as would the a of argc.
const char* const kFieldInitName = "\x1f" "field_init";

// Exactly one default per parameter: the tree's list cut or padded with null.
std::vector<const Expr*> defaults_per_param(const std::vector<std::string>& params,
                                            const ExprList& defaults) {
    // The pointers are borrowed; the tree keeps ownership and must outlive the compile of the
    // body.
    std::vector<const Expr*> out(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size() && i < defaults.size(); ++i) out[i] = defaults[i].get();
    return out;
}

}  // namespace

// Fills in omitted arguments at run time, so default expressions are evaluated on each call. kind
// is the number of registers ahead of the first parameter, 0 for functions and 1 for methods with
// self; parameter j must already sit in register j + kind.
void JitCompiler::compile_default_prologue(const std::vector<std::string>& params,
                                           const std::vector<const Expr*>& defaults,
                                           std::uint16_t kind, std::int32_t line) {
    const std::size_t n = params.size() < defaults.size() ? params.size() : defaults.size();
    std::size_t first = 0;
    while (first < n && defaults[first] == nullptr) ++first;
    // Without any default there is no prologue, and the argument count gets no register.
    if (first == n) return;
    // Guards the 16-bit casts below. With self in front, 65535 parameters would make 65536
    // registers and are refused.
    if (params.size() > 65535 || params.size() + kind > 65535) {
        throw std::runtime_error("parameter register limit exceeded (max 65535)");
    }
    // Defined as a local and never given back, so the count keeps its register for the whole
    // callable.
    const std::uint16_t g = env->alloc_reg();
    env->define_local(kArgcName, g);
    // The marked NOP names the count register, kind and the parameter count. Nothing emitted here
    // writes g, although the comparisons below read it.
    emit(JitOp::NOP, g, kind, static_cast<std::uint16_t>(params.size()), kDefaultArgMarker, -1,
         line);
    // For f(a, b=1, c=2) called with two arguments, j = 1 tests 2 < 2 and skips, while j = 2 tests
    // 2 < 3 and evaluates the default into c's register. Going in order lets a default read the
    // parameters before it.
    for (std::size_t j = first; j < n; ++j) {
        if (defaults[j] == nullptr) continue;
        const std::uint16_t h = env->alloc_reg();
        const std::uint16_t flag = env->alloc_reg();
        load_number(h, static_cast<double>(j + 1), line);
        emit(JitOp::CMP_LT, flag, g, h, 0, -1, line);  // fewer than j + 1 arguments passed
        const std::size_t passed = emit_jump(JitOp::JUMP_IF_FALSE, flag, line);
        compile_expr(defaults[j], static_cast<std::uint16_t>(j + kind));
        patch(passed);
        set_top(h);
    }
}

// Returns the function's index in chunk.functions. The entry is pushed only after the body is
// done, so a nested function gets the lower index: with one inside another in an empty chunk, the
// inner is 0 and the outer 1.
int JitCompiler::compile_function_body(const std::string& name,
                                       const std::vector<std::string>& params,
                                       const ExprList& defaults, const ZevoBlock* body,
                                       std::int32_t line) {
    JitFuncInfo info;
    info.name = name;
    info.params = params;
    // Nil placeholders, one per parameter; the real defaults exist as code in the prologue.
    info.defaults.assign(params.size(), Value::nil());
    info.reuse_flag_reg = kNoRegister;

    // Normal flow must not run into the body. code_start is taken after this jump, so the jump is
    // not part of the function's range.
    const std::size_t over = emit_jump(JitOp::JUMP, 0, line);
    info.code_start = chunk.code.size();
    CompilerEnv fenv(env);
    {
        CallableScope scope(*this, fenv);
        // Parameters must be the first registers allocated, because the prologue addresses them by
        // position.
        for (const std::string& p : params) env->define_local(p, env->alloc_reg());
        compile_default_prologue(params, defaults_per_param(params, defaults), 0, line);
        compile_block(body);
        // Emitted even after an explicit return, so control cannot run off the end of the body.
        emit(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, line);
    }
    info.code_end = chunk.code.size();
    info.nregs = fenv.max;
    info.reg_names = fenv.reg_names;
    info.scoped_names = std::move(fenv.scoped_names);
    info.upvalues = fenv.upvalues;
    info.upvalue_names = std::move(fenv.upvalue_names);
    patch(over);
    chunk.functions.push_back(std::move(info));
    return static_cast<int>(chunk.functions.size() - 1);
}

void JitCompiler::compile_func_def(const FuncDef* s) {
    // Inside a callable, a function whose name is new there becomes a local
    // before its body is compiled, so the body can call itself (through an
    // upvalue of that local). Anywhere else the name already resolves.
    if (env->enclosing != nullptr && !env->declared_globals.count(s->name) && !env->locals.count(s->name) &&
        env->resolve_upvalue(s->name) == -1) {
        // Never released, since it is now the variable's home. MAKE_LAMBDA writes straight into it
        // and no store is needed.
        const std::uint16_t home = env->alloc_reg();
        env->define_local(s->name, home);
        const int fn = compile_function_body(s->name, s->params, s->defaults, s->body.get(), s->line);
        emit(JitOp::MAKE_LAMBDA, home, 0, 0, fn, -1, s->line);
        return;
    }
    const int fn = compile_function_body(s->name, s->params, s->defaults, s->body.get(), s->line);
    const std::uint16_t r = env->alloc_reg();
    emit(JitOp::MAKE_LAMBDA, r, 0, 0, fn, -1, s->line);
    // A false result means r was only a temporary and can be freed; on true it has to stay
    // reserved.
    if (!emit_store_var(s->name, r, s->line)) set_top(r);
}

void JitCompiler::compile_class_def(const ClassDef* s) {
    const std::int32_t line = s->line;
    JitClassInfo cls;
    cls.name = s->name;
    cls.parent = s->parent;
    for (std::size_t i = 0; i < s->field_order.size(); ++i) {
        // A field's index is its position in field_order, and field_defaults grows in step with
        // it: fields x and y get 0 and 1.
        cls.field_index[s->field_order[i]] = static_cast<std::int32_t>(i);
        cls.field_defaults.push_back(Value::nil());
    }

    const std::size_t over = emit_jump(JitOp::JUMP, 0, line);

    // Methods in name order (the map's order), whatever the source order.
    for (const auto& [mname, entry] : s->methods) {
        JitMethodInfo m;
        m.name = mname;
        m.params = entry.params;
        m.defaults.assign(entry.params.size(), Value::nil());
        m.code_start = chunk.code.size();

        // A default written on the parameter wins. Only a generated method falls back to the
        // default of the field with the parameter's name, and a parameter with neither stays null.
        std::vector<const Expr*> defs(entry.params.size(), nullptr);
        for (std::size_t i = 0; i < entry.params.size(); ++i) {
            if (i < entry.defaults.size() && entry.defaults[i]) {
                defs[i] = entry.defaults[i].get();
            } else if (entry.generated) {
                // The generated struct constructor takes the field defaults.
                const std::string& p = entry.params[i];
                auto has = s->field_has_default.find(p);
                auto def = s->field_defaults.find(p);
                if (has != s->field_has_default.end() && has->second &&
                    def != s->field_defaults.end()) {
                    defs[i] = def->second.get();
                }
            }
        }

        CompilerEnv menv(env);
        menv.no_capture_owner = "method '" + mname + "' of class '" + s->name + "'";
        {
            CallableScope scope(*this, menv);
            // self takes register 0 and pushes the parameters to 1 onward, which is why the
            // prologue below is passed 1.
            env->define_local("self", env->alloc_reg());
            for (const std::string& p : entry.params) env->define_local(p, env->alloc_reg());
            compile_default_prologue(entry.params, defs, 1, line);
            compile_block(entry.body);
            emit(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, line);
        }
        // Methods keep no upvalue list: whatever the body collected is dropped.
        m.code_end = chunk.code.size();
        m.nregs = menv.max;
        m.reg_names = menv.reg_names;
        m.scoped_names = std::move(menv.scoped_names);
        cls.methods[mname] = std::move(m);
    }

    auto init = s->methods.find("init");
    // A generated init already applies field defaults through its parameters. Otherwise, including
    // when init is handwritten, they go into a separate hidden method.
    const bool generated_init = init != s->methods.end() && init->second.generated;
    if (!generated_init && !s->field_order.empty()) {
        JitMethodInfo m;
        m.name = kFieldInitName;
        m.code_start = chunk.code.size();
        CompilerEnv menv(env);
        menv.no_capture_owner = "the field defaults of class '" + s->name + "'";
        {
            CallableScope scope(*this, menv);
            env->define_local("self", env->alloc_reg());
            // Runs in field order, so a default can read fields set earlier through self. Fields
            // without a default emit nothing.
            for (const std::string& field : s->field_order) {
                auto def = s->field_defaults.find(field);
                if (def == s->field_defaults.end() || !def->second) continue;
                const std::uint16_t saved = env->top;
                const std::uint16_t r = env->alloc_reg();
                compile_expr(def->second.get(), r);
                // The 0 in the object position is the register of self; r holds the value to
                // store.
                emit(JitOp::DOT_SET, 0, r, 0, 0, chunk.add_string(field), line);
                set_top(saved);
            }
            emit(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, line);
        }
        m.code_end = chunk.code.size();
        m.nregs = menv.max;
        m.reg_names = menv.reg_names;
        m.scoped_names = std::move(menv.scoped_names);
        cls.methods[kFieldInitName] = std::move(m);
    }

    // Lands on the DEF_CLASS below, so normal flow skips all the method bodies and goes straight
    // to defining the class.
    patch(over);
    chunk.classes.push_back(std::move(cls));
    // Taken after the push, because classes compiled inside method bodies have already added their
    // own entries.
    const auto index = static_cast<std::int32_t>(chunk.classes.size() - 1);
    // The class name is registered as a global wherever the definition stands, unlike a function,
    // which may become a local.
    emit(JitOp::DEF_CLASS, 0, 0, 0, index, chunk.add_global(s->name), line);
}
