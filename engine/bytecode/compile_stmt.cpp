// The compiler's entry point and the code of every statement except
// definitions, imports and command statements.
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "bytecode/compiler_internal.h"
#include "jit/native_scratch.h"

// ------------------------------------------------------------ emit helpers

std::size_t JitCompiler::emit(JitOp op, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                              std::int32_t aux, std::int32_t str, std::int32_t line) {
    // The returned index is the handle that patch() and patch_to() need later. It stays valid
    // while the chunk grows because code is only appended here, whereas a reference to the
    // instruction could dangle after the vector reallocates.
    chunk.code.emplace_back(op, a, b, c, aux, str, line);
    return chunk.code.size() - 1;
}

// The target in aux is 0 until it is patched, so a caller must keep the returned index and patch
// it. A jump left alone would go to the start of the chunk.
std::size_t JitCompiler::emit_jump(JitOp op, std::uint16_t cond, std::int32_t line) {
    return emit(op, cond, 0, 0, 0, -1, line);
}

std::int32_t JitCompiler::here() const { return static_cast<std::int32_t>(chunk.code.size()); }

// Makes an earlier instruction jump to whatever is emitted next. With 9 instructions in the chunk,
// patch(4) sets the aux of instruction 4 to 9, the index the next emit() will fill. It serves
// TRY_BEGIN and FOREACH_NEXT too, since they also keep their target in aux. An index past the end
// is ignored.
void JitCompiler::patch(std::size_t jump) {
    if (jump < chunk.code.size()) chunk.code[jump].aux = here();
}

// The value goes into the chunk's constants and aux carries its index there. The caller must
// already own dst, as nothing is allocated here.
std::uint16_t JitCompiler::load_number(std::uint16_t dst, double value, std::int32_t line) {
    emit(JitOp::LOAD_CONST, dst, 0, 0, chunk.add_const(Value::number(value)), -1, line);
    return dst;
}

std::uint16_t JitCompiler::load_string(std::uint16_t dst, const std::string& text,
                                       std::int32_t line) {
    emit(JitOp::LOAD_CONST, dst, 0, 0, chunk.add_const(Value::string(text)), -1, line);
    return dst;
}

// Gives back every register from `top` up for reuse. This only moves the compile-time mark: no
// code is emitted, and the high-water mark in `max` stays, so the register count still covers the
// freed ones.
void JitCompiler::set_top(std::uint16_t top) { env->top = top; }

// Unlike patch(), the target may lie behind the current end of the code, which a continue back to
// a loop's head needs.
void JitCompiler::patch_to(std::size_t jump, std::size_t target) {
    if (jump < chunk.code.size()) chunk.code[jump].aux = static_cast<std::int32_t>(target);
}

// ------------------------------------------------------------ entry points

void JitCompiler::reset() {
    chunk.clear();
    loop_stack.clear();
    imported_files.clear();
    importing_files.clear();
    dir_stack.clear();
    // A fresh env drops the locals, registers and global declarations of earlier statements. `env`
    // is nulled with it, so the next direct compile_stmt() call picks the session env again.
    session_env_ = CompilerEnv();
    env = nullptr;
    depth_ = 0;
    try_depth_ = 0;
}

void JitCompiler::seed_globals(const std::vector<std::string>& names) {
    for (const std::string& n : names) chunk.add_global(n);
}

namespace {

// The directory part of a path written with either separator, "." for none.
std::string dir_of_text(const std::string& path) {
    // Works on the text alone: "a/b" gives "a", "b" gives ".", and "/b" gives an empty string
    // because the cut is at position 0.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

}  // namespace

// Compiles a whole program in a top-level env of its own, not in the session env. The reset comes
// first, so anything an interactive session had built in this compiler is gone afterwards.
JitChunk JitCompiler::compile(const ZevoBlock* program, const std::string& script_path) {
    reset();

    if (!script_path.empty()) {
        // The path as given is the fallback key; it is replaced only when canonicalisation
        // succeeds.
        std::string key = script_path;
        std::string dir;
        try {
            namespace fs = std::filesystem;
            std::error_code ec;
            // The error_code overload reports a filesystem failure through ec instead of throwing,
            // so a path that cannot be resolved still compiles under its given spelling.
            const fs::path canon = fs::weakly_canonical(fs::path(script_path), ec);
            if (!ec && !canon.empty()) key = canon.string();
            dir = fs::path(key).parent_path().string();
        } catch (const std::filesystem::filesystem_error&) {
            dir = dir_of_text(script_path);
        }
        // Both entries must be in place before the first statement is compiled, since an import
        // statement among them is compiled in the same walk.
        imported_files.insert(key);
        dir_stack.push_back(dir);
    }

    // The top-level env lives only for this call; never leave it current.
    struct EnvReset {
        JitCompiler& c;
        // The destructor also runs when a compile error is thrown. Without it `env` would still
        // point at the dead `top`, and the next compile_stmt() would use that instead of falling
        // back to the session env.
        ~EnvReset() { c.env = nullptr; }
    } env_reset{*this};
    CompilerEnv top;
    // An env without an enclosing one starts with a null code pointer. Envs nested in this one
    // copy the pointer from their parent, so it has to be set before any statement is compiled.
    top.code = &chunk.code;
    env = &top;
    if (program != nullptr) {
        for (const auto& s : program->statements) compile_stmt(s.get());
    }
    // Emitted for a null program too, so even an empty script ends in a HALT.
    emit(JitOp::HALT, 0, 0, 0, 0, -1, 0);
    // The high-water mark is needed here, not `top`, which has dropped back as temporaries were
    // freed.
    chunk.top_regs = top.max;
    chunk.top_scoped_names = std::move(top.scoped_names);
    // Comes after HALT and top_regs are set, so that it works on the complete top-level code.
    jit_prepare_native_scratch(chunk);
    // A copy is returned and the member keeps its contents, so the chunk can still be read from
    // the compiler until the next reset.
    return chunk;
}

void JitCompiler::compile_block(const ZevoBlock* block) {
    if (block == nullptr) return;
    for (const auto& s : block->statements) compile_stmt(s.get());
}

// ------------------------------------------------------------ statements

void JitCompiler::compile_stmt(const Stmt* stmt) {
    if (stmt == nullptr) return;
    // The session env stays current after this call. That is what lets a later statement, compiled
    // by a separate call, see the locals of an earlier one.
    if (env == nullptr) env = &session_env_;
    DepthGuard depth(*this);
    const std::int32_t line = stmt->line;

    switch (stmt->kind) {
        case NodeKind::BLOCK: {
            ScopeGuard scope(*env);
            compile_block(static_cast<const ZevoBlock*>(stmt));
            // Has to run while the guard is alive and before its destructor gives the registers
            // back: captured variables must be closed before later code reuses their registers.
            close_scope(scope, line);
            break;
        }
        case NodeKind::ASSIGN: {
            const auto* s = static_cast<const AssignStmt*>(stmt);
            const std::uint16_t r = env->alloc_reg();
            // The value is compiled before the name is stored, so a name on the right-hand side is
            // looked up as it stood before this assignment.
            compile_expr(s->value.get(), r);
            // When the store makes r the home of a new variable, r must stay allocated. For
            // example, with r = 3 a new local keeps register 3 and top stays 4; if the value was
            // stored elsewhere, top returns to 3 and the next temporary reuses it.
            if (!emit_store_var(s->name, r, line)) set_top(r);
            break;
        }
        case NodeKind::IN_PLACE: {
            const auto* s = static_cast<const InPlaceStmt*>(stmt);
            JitOp op;
            // The operator is settled before anything is allocated or emitted, so an unknown one
            // throws without leaving half a statement in the chunk.
            if (s->op == "+") op = JitOp::ADD;
            else if (s->op == "-") op = JitOp::SUB;
            else if (s->op == "*") op = JitOp::MUL;
            else if (s->op == "/") op = JitOp::DIV;
            else if (s->op == "%") op = JitOp::MOD;
            else throw std::runtime_error("unknown compound assignment operator '" + s->op + "'");
            const std::uint16_t t = env->alloc_reg();
            // The old value is read before the right-hand side runs, so a change that the
            // right-hand side makes to the variable does not alter the left operand already
            // loaded.
            emit_load_var(s->name, t, line, false);
            const std::uint16_t v = env->alloc_reg();
            compile_expr(s->value.get(), v);
            emit(op, t, t, v, 0, -1, line);
            // v lies just above t. If t became the variable's home, only v is freed; otherwise
            // both are. With t = 5 and v = 6, top becomes 6 or 5.
            set_top(emit_store_var(s->name, t, line) ? v : t);
            break;
        }
        case NodeKind::DOT_ASSIGN: {
            const auto* s = static_cast<const DotAssignStmt*>(stmt);
            const std::uint16_t o = env->alloc_reg();
            const std::uint16_t v = env->alloc_reg();
            emit_load_var(s->obj_name, o, line, false);
            compile_expr(s->value.get(), v);
            // Acts on the object held in o, and nothing is stored back into the variable. The
            // property name travels as a string index in the str field, so it needs no register.
            emit(JitOp::DOT_SET, o, v, 0, 0, chunk.add_string(s->prop), line);
            set_top(o);
            break;
        }
        case NodeKind::INDEX_ASSIGN: {
            const auto* s = static_cast<const IndexAssignStmt*>(stmt);
            const std::uint16_t o = env->alloc_reg();
            const std::uint16_t k = env->alloc_reg();
            const std::uint16_t v = env->alloc_reg();
            // Object, key and value are evaluated in this order, which is visible to a script
            // whose key or value expression has side effects.
            emit_load_var(s->name, o, line, false);
            compile_expr(s->key.get(), k);
            compile_expr(s->value.get(), v);
            emit(JitOp::INDEX_SET, o, k, v, 0, -1, line);
            set_top(o);
            break;
        }
        case NodeKind::IF:
            compile_if_chain(static_cast<const IfStmt*>(stmt));
            break;
        case NodeKind::WHILE:
            compile_while(static_cast<const WhileStmt*>(stmt));
            break;
        case NodeKind::REPEAT:
            compile_repeat(static_cast<const RepeatStmt*>(stmt));
            break;
        case NodeKind::FOR:
            compile_for(static_cast<const ForStmt*>(stmt));
            break;
        case NodeKind::FOREACH:
            compile_foreach(static_cast<const ForeachStmt*>(stmt));
            break;
        case NodeKind::BREAK:
            compile_break(line);
            break;
        case NodeKind::CONTINUE:
            compile_continue(line);
            break;
        case NodeKind::RETURN: {
            const auto* s = static_cast<const ReturnStmt*>(stmt);
            if (s->value) {
                const std::uint16_t r = env->alloc_reg();
                compile_expr(s->value.get(), r);
                emit(JitOp::RETURN_VAL, r, 0, 0, 0, -1, line);
                set_top(r);
            } else {
                emit(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, line);
            }
            break;
        }
        case NodeKind::THROW: {
            const auto* s = static_cast<const ThrowStmt*>(stmt);
            const std::uint16_t r = env->alloc_reg();
            compile_expr(s->msg.get(), r);
            emit(JitOp::OP_THROW, r, 0, 0, 0, -1, line);
            set_top(r);
            break;
        }
        case NodeKind::TRY:
            compile_try(static_cast<const TryStmt*>(stmt));
            break;
        case NodeKind::MATCH:
            compile_match(static_cast<const MatchStmt*>(stmt));
            break;
        case NodeKind::USE: {
            const auto* s = static_cast<const UseStmt*>(stmt);
            // The module's global exists from here on even when this code
            // never reads it, so a later REPL entry finds it bound.
            chunk.add_global(s->lib);
            emit(JitOp::USE_LIB, 0, 0, 0, 0, chunk.add_string(s->lib), line);
            break;
        }
        case NodeKind::CMD:
            compile_cmd(static_cast<const CmdStmt*>(stmt));
            break;
        case NodeKind::EXPR_STMT: {
            const auto* s = static_cast<const ExprStmt*>(stmt);
            const std::uint16_t r = env->alloc_reg();
            compile_expr(s->expr.get(), r);
            // Freeing the register is all it takes to drop the result; no instruction is emitted
            // for it.
            set_top(r);
            break;
        }
        case NodeKind::ENUM_DEF:
            compile_enum(static_cast<const EnumDef*>(stmt));
            break;
        case NodeKind::GLOBAL_DECL: {
            // Emits no code. The names are recorded on the callable's env, and a block scope does
            // not restore that set when it ends, so a declaration inside a block also holds for
            // the code after the block.
            for (const std::string& n : static_cast<const GlobalDeclStmt*>(stmt)->names) {
                env->declared_globals.insert(n);
                chunk.add_global(n);
            }
            break;
        }
        case NodeKind::FUNC_DEF:
            compile_func_def(static_cast<const FuncDef*>(stmt));
            break;
        case NodeKind::CLASS_DEF:
            compile_class_def(static_cast<const ClassDef*>(stmt));
            break;
        case NodeKind::IMPORT:
            compile_import(static_cast<const ImportStmt*>(stmt));
            break;
        default:
            throw std::runtime_error("cannot compile statement of kind " +
                                     std::to_string(static_cast<int>(stmt->kind)));
    }
}

// An elif chain nests one IfStmt per arm in the previous arm's else block, so
// it is as deep as it is long: walk it with a loop. Skipping the scope of an
// else block that holds nothing but the next if changes nothing, because an
// if statement defines no names of its own.
void JitCompiler::compile_if_chain(const IfStmt* stmt) {
    // Collects one jump per arm that is followed by an else. If each condition and body took one
    // instruction, if/elif/else would be: 0 condition, 1 test, 2 body, 3 jump, 4 condition, 5
    // test, 6 body, 7 jump, 8 else body. Test 1 goes to 4, test 5 to 8, and jumps 3 and 7 both go
    // to 9.
    std::vector<std::size_t> end_jumps;
    const IfStmt* cur = stmt;
    while (true) {
        const std::int32_t line = cur->line;
        const std::uint16_t r = env->alloc_reg();
        compile_expr(cur->cond.get(), r);
        const std::size_t skip = emit_jump(JitOp::JUMP_IF_FALSE, r, line);
        // The test was the last reader of the condition, so the body may reuse its register.
        set_top(r);
        compile_stmt(cur->then_block.get());
        const ZevoBlock* other = cur->else_block.get();
        if (other == nullptr) {
            patch(skip);
            break;
        }
        // Must be emitted before skip is patched. In the other order a false condition would land
        // on this jump and leave the chain without trying the else part.
        end_jumps.push_back(emit_jump(JitOp::JUMP, 0, line));
        patch(skip);
        if (other->statements.size() == 1 && other->statements[0] &&
            other->statements[0]->kind == NodeKind::IF) {
            cur = static_cast<const IfStmt*>(other->statements[0].get());
            continue;
        }
        compile_stmt(other);
        break;
    }
    for (std::size_t j : end_jumps) patch(j);
}

// ------------------------------------------------------------ loops

// A loop's variables and the variables of its body are new in every
// iteration: when a closure captured one, the end of each iteration closes
// them (the next iteration starts with fresh cells), and so does leaving
// the loop, by its test or by a break.
JitCompiler::LoopCtx JitCompiler::loop_ctx(std::uint16_t base) const {
    LoopCtx ctx;
    // These are snapshots from before the body is compiled. Comparing the counts later shows which
    // try blocks were opened and which captures were made inside the loop: with a mark of 2, only
    // entries from the third on can belong to it.
    ctx.try_depth = try_depth_;
    ctx.scope_base = base;
    ctx.captured_mark = env->captured.size();
    return ctx;
}

// Call this only after the body has been compiled, because only then is it known whether a closure
// captured something. The continues are patched to the spot before CLOSE_UPVALS, so an iteration
// cut short closes its variables just like a full one.
void JitCompiler::continue_point(std::int32_t line) {
    LoopCtx& loop = loop_stack.back();
    loop.continue_target = chunk.code.size();
    loop.continue_known = true;
    for (std::size_t j : loop.continue_jumps) patch(j);
    if (captured_since(loop.captured_mark, loop.scope_base))
        emit(JitOp::CLOSE_UPVALS, loop.scope_base, 0, 0, 0, -1, line);
}

// Callers patch their exit jumps immediately before calling this, so a failed loop test and a
// break land on the same spot and both pass through the CLOSE_UPVALS, if there is one. The pop
// makes the surrounding loop the innermost again.
void JitCompiler::close_loop() {
    LoopCtx& loop = loop_stack.back();
    for (std::size_t j : loop.break_jumps) patch(j);
    if (captured_since(loop.captured_mark, loop.scope_base))
        emit(JitOp::CLOSE_UPVALS, loop.scope_base, 0, 0, 0, -1, 0);
    loop_stack.pop_back();
}

void JitCompiler::compile_while(const WhileStmt* s) {
    const std::int32_t line = s->line;
    // A while loop has no scope of its own, so the next free register serves as its base. The head
    // is taken before the condition is compiled, which makes every iteration evaluate the
    // condition again.
    loop_stack.push_back(loop_ctx(env->top));
    const std::int32_t head = here();
    const std::uint16_t r = env->alloc_reg();
    compile_expr(s->cond.get(), r);
    const std::size_t exit = emit_jump(JitOp::JUMP_IF_FALSE, r, line);
    set_top(r);
    compile_stmt(s->body.get());
    back_edge(head, line);
    patch(exit);
    close_loop();
}

// The jump back to a loop's head, behind the iteration's end. Without
// anything to close there, a continue jumps to the head itself.
void JitCompiler::back_edge(std::int32_t head, std::int32_t line) {
    // Fits while and foreach, where no separate step stands between the body and the next test.
    // Repeat and for must advance a counter there, so they call continue_point() themselves.
    LoopCtx& loop = loop_stack.back();
    if (captured_since(loop.captured_mark, loop.scope_base)) {
        continue_point(line);
    } else {
        for (std::size_t j : loop.continue_jumps) patch_to(j, static_cast<std::size_t>(head));
        loop.continue_jumps.clear();
    }
    emit(JitOp::JUMP, 0, 0, 0, head, -1, line);
}

void JitCompiler::compile_repeat(const RepeatStmt* s) {
    const std::int32_t line = s->line;
    ScopeGuard scope(*env);
    // The count is evaluated once, and n and i never get a name, so script code can neither change
    // nor capture them. The counter runs from 0 while i < n: a count of 3 gives 0, 1, 2, and a
    // count of 0 skips the body.
    const std::uint16_t n = env->alloc_reg();
    const std::uint16_t i = env->alloc_reg();
    compile_expr(s->count.get(), n);
    load_number(i, 0.0, line);
    loop_stack.push_back(loop_ctx(scope.base()));
    const std::int32_t head = here();
    const std::uint16_t t = env->alloc_reg();
    emit(JitOp::CMP_LT, t, i, n, 0, -1, line);
    const std::size_t exit = emit_jump(JitOp::JUMP_IF_FALSE, t, line);
    set_top(t);
    compile_stmt(s->body.get());
    // A continue must land before the increment. If it went to the head, i would keep its value
    // and the loop would not advance.
    continue_point(line);
    const std::uint16_t one = env->alloc_reg();
    load_number(one, 1.0, line);
    emit(JitOp::ADD, i, i, one, 0, -1, line);
    set_top(one);
    emit(JitOp::JUMP, 0, 0, 0, head, -1, line);
    // No close_scope() is needed after this, because close_loop() already closes from the scope's
    // first register.
    patch(exit);
    close_loop();
}

void JitCompiler::compile_for(const ForStmt* s) {
    const std::int32_t line = s->line;
    ScopeGuard scope(*env);
    const std::uint16_t v = env->alloc_reg();
    // The named variable is the counter itself, with no hidden copy, so an assignment to it in the
    // body affects the next step and test. The end and the step are evaluated once, before the
    // loop.
    env->define_local(s->var, v);
    const std::uint16_t e = env->alloc_reg();
    const std::uint16_t st = env->alloc_reg();
    compile_expr(s->from.get(), v);
    compile_expr(s->to.get(), e);
    if (s->step) compile_expr(s->step.get(), st);
    else load_number(st, 1.0, line);
    const std::uint16_t z = env->alloc_reg();
    load_number(z, 0.0, line);

    // A zero step would never end: throw before the first iteration.
    const std::uint16_t t = env->alloc_reg();
    emit(JitOp::CMP_EQ, t, st, z, 0, -1, line);
    // Jumps when "step equals zero" is false, so only a zero step falls through to the throw.
    const std::size_t nonzero = emit_jump(JitOp::JUMP_IF_FALSE, t, line);
    const std::uint16_t m = env->alloc_reg();
    load_string(m, "for step must not be zero", line);
    emit(JitOp::OP_THROW, m, 0, 0, 0, -1, line);
    patch(nonzero);
    // Frees t and m, which only the check used. z lies below them and stays, because the head
    // compares the step with it in every iteration.
    set_top(t);

    loop_stack.push_back(loop_ctx(scope.base()));
    const std::int32_t head = here();
    const std::uint16_t d = env->alloc_reg();
    // The step's sign is known only at run time, so both tests are emitted and one is chosen in
    // each iteration. From head h: h+1 goes to h+5 for a negative step, h+2 and h+3 test v <= e,
    // h+4 jumps to the body at h+7, and h+5 and h+6 test v >= e. Both bounds are inclusive: 10 to
    // 1 with step -3 runs 10, 7, 4, 1 and stops at -2.
    emit(JitOp::CMP_GT, d, st, z, 0, -1, line);
    const std::size_t descending = emit_jump(JitOp::JUMP_IF_FALSE, d, line);
    emit(JitOp::CMP_LTE, d, v, e, 0, -1, line);
    const std::size_t exit_up = emit_jump(JitOp::JUMP_IF_FALSE, d, line);
    const std::size_t to_body = emit_jump(JitOp::JUMP, 0, line);
    patch(descending);
    emit(JitOp::CMP_GTE, d, v, e, 0, -1, line);
    const std::size_t exit_down = emit_jump(JitOp::JUMP_IF_FALSE, d, line);
    patch(to_body);
    set_top(d);
    compile_stmt(s->body.get());
    // Besides catching continues, this puts the closing of captured variables before the addition.
    // A closure made while v was 1 thus keeps 1 instead of seeing the 2 computed next.
    continue_point(line);
    emit(JitOp::ADD, v, v, st, 0, -1, line);
    emit(JitOp::JUMP, 0, 0, 0, head, -1, line);
    patch(exit_up);
    patch(exit_down);
    close_loop();
}

void JitCompiler::compile_foreach(const ForeachStmt* s) {
    const std::int32_t line = s->line;
    const bool pairs = !s->var2.empty();
    ScopeGuard scope(*env);
    const std::uint16_t coll = env->alloc_reg();
    // Compiled before the loop variables are defined, so a name in the collection expression that
    // matches a loop variable still means the outer one.
    compile_expr(s->collection.get(), coll);
    std::uint16_t walked = coll;
    if (pairs) {
        walked = env->alloc_reg();
        // With two variables the loop walks the keys, while coll stays allocated for looking up
        // the values.
        emit(JitOp::DICT_KEYS, walked, coll, 0, 0, -1, line);
    }
    const std::uint16_t pos = env->alloc_reg();
    load_number(pos, 0.0, line);
    const std::uint16_t v = env->alloc_reg();
    env->define_local(s->var, v);
    std::uint16_t w = 0;
    if (pairs) {
        w = env->alloc_reg();
        env->define_local(s->var2, w);
    }
    loop_stack.push_back(loop_ctx(scope.base()));
    const std::int32_t head = here();
    // This one instruction is both the test and the step: it takes the position, fills v, and its
    // aux is patched to the loop's exit. As no other instruction here advances pos, a continue can
    // go straight to the head.
    const std::size_t exit = emit(JitOp::FOREACH_NEXT, v, pos, walked, 0, -1, line);
    // The value is fetched at the start of each iteration, not collected beforehand with the keys.
    if (pairs) emit(JitOp::INDEX_GET, w, coll, v, 0, -1, line);
    compile_stmt(s->body.get());
    back_edge(head, line);
    patch(exit);
    close_loop();
}

// A jump out of try blocks of the same callable first disarms their
// handlers, innermost first; otherwise a later error in this frame would
// land in a stale catch block.
void JitCompiler::compile_break(std::int32_t line) {
    if (loop_stack.empty()) return;
    // With three try blocks open now and one open when the loop began, two TRY_END are emitted.
    // try_depth_ itself is not lowered, because the source text after this break is still inside
    // those blocks.
    for (int t = try_depth_; t > loop_stack.back().try_depth; --t) emit(JitOp::TRY_END, 0, 0, 0, 0, -1, line);
    const std::size_t j = emit_jump(JitOp::JUMP, 0, line);
    loop_stack.back().break_jumps.push_back(j);
}

void JitCompiler::compile_continue(std::int32_t line) {
    if (loop_stack.empty()) return;
    for (int t = try_depth_; t > loop_stack.back().try_depth; --t) emit(JitOp::TRY_END, 0, 0, 0, 0, -1, line);
    LoopCtx& loop = loop_stack.back();
    // Until the continue point is known the jump is recorded, and continue_point() or back_edge()
    // fills in its target.
    if (loop.continue_known) {
        emit(JitOp::JUMP, 0, 0, 0, static_cast<std::int32_t>(loop.continue_target), -1, line);
    } else {
        loop.continue_jumps.push_back(emit_jump(JitOp::JUMP, 0, line));
    }
}

// ------------------------------------------------------------ try, match, enum

void JitCompiler::compile_try(const TryStmt* s) {
    const std::int32_t line = s->line;
    ScopeGuard scope(*env);
    const std::uint16_t r = env->alloc_reg();
    // The catch variable's register is reserved before the try block, so no temporary of that
    // block can occupy the register named in TRY_BEGIN.
    env->define_local(s->catch_var, r);
    const std::size_t handler = emit(JitOp::TRY_BEGIN, r, 0, 0, 0, -1, line);
    ++try_depth_;
    compile_stmt(s->try_block.get());
    // Lowered before the catch block is compiled. TRY_END is on the normal path only, and the
    // handler's target lies behind it, so a break inside the catch block must not count this try.
    --try_depth_;
    emit(JitOp::TRY_END, 0, 0, 0, 0, -1, line);
    const std::size_t over = emit_jump(JitOp::JUMP, 0, line);
    patch(handler);
    if (s->catch_block) compile_stmt(s->catch_block.get());
    patch(over);
    // Emitted once, at the point where the end of the try block and the end of the catch block
    // meet.
    if (s->finally_block) compile_stmt(s->finally_block.get());
    close_scope(scope, line);
}

void JitCompiler::compile_match(const MatchStmt* s) {
    const std::int32_t line = s->line;
    // The subject is evaluated once and keeps its register through all arms. Arms are tested in
    // source order, and if none matches, execution simply goes on after the statement.
    const std::uint16_t subj = env->alloc_reg();
    compile_expr(s->subject.get(), subj);
    std::vector<std::size_t> end_jumps;
    for (const MatchArm& arm : s->arms) {
        if (arm.is_range) {
            const std::uint16_t lo = env->alloc_reg();
            const std::uint16_t hi = env->alloc_reg();
            const std::uint16_t t1 = env->alloc_reg();
            const std::uint16_t t2 = env->alloc_reg();
            compile_expr(arm.pattern.get(), lo);
            compile_expr(arm.range_end.get(), hi);
            // Both ends belong to the range: 1 to 5 matches 1 and 5. Either failed comparison goes
            // on to the next arm.
            emit(JitOp::CMP_GTE, t1, subj, lo, 0, -1, line);
            const std::size_t below = emit_jump(JitOp::JUMP_IF_FALSE, t1, line);
            emit(JitOp::CMP_LTE, t2, subj, hi, 0, -1, line);
            const std::size_t above = emit_jump(JitOp::JUMP_IF_FALSE, t2, line);
            set_top(lo);
            compile_stmt(arm.body.get());
            end_jumps.push_back(emit_jump(JitOp::JUMP, 0, line));
            patch(below);
            patch(above);
        } else if (arm.is_wildcard || !arm.pattern) {
            // No test and no end jump: later arms are still tested.
            compile_stmt(arm.body.get());
        } else {
            const std::uint16_t p = env->alloc_reg();
            const std::uint16_t t = env->alloc_reg();
            compile_expr(arm.pattern.get(), p);
            emit(JitOp::CMP_EQ, t, subj, p, 0, -1, line);
            // Also releases t, which the jump below still reads. That works because the jump is
            // the very next instruction, so nothing can overwrite t in between.
            set_top(p);
            const std::size_t miss = emit_jump(JitOp::JUMP_IF_FALSE, t, line);
            compile_stmt(arm.body.get());
            end_jumps.push_back(emit_jump(JitOp::JUMP, 0, line));
            patch(miss);
        }
    }
    for (std::size_t j : end_jumps) patch(j);
    set_top(subj);
}

void JitCompiler::compile_enum(const EnumDef* s) {
    const std::int32_t line = s->line;
    const std::uint16_t d = env->alloc_reg();
    emit(JitOp::MAKE_DICT, d, 0, 0, 0, -1, line);
    for (const EnumMember& m : s->members) {
        const std::uint16_t k = env->alloc_reg();
        const std::uint16_t v = env->alloc_reg();
        load_string(k, m.name, m.line);
        // A member without a value gets its own name as a string: members Red and Green = 5 give a
        // dictionary with "Red" mapped to "Red" and "Green" to 5.
        if (m.value) compile_expr(m.value.get(), v);
        else load_string(v, m.name, m.line);
        emit(JitOp::INDEX_SET, d, k, v, 0, -1, m.line);
        // Frees k and v after each member, so a long enum needs no more registers than a short
        // one, apart from what its value expressions use.
        set_top(k);
    }
    // The name is bound as a global even when the enum stands inside a block or function, and only
    // after all members are set.
    emit(JitOp::STORE_GLOBAL, d, 0, 0, chunk.add_global(s->name), -1, line);
    set_top(d);
}
