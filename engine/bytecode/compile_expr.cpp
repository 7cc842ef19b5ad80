// Expressions: each leaves its value in the caller's destination register
// and gives back every temporary it took.
#include <stdexcept>

#include "bytecode/compiler_internal.h"

namespace {

// Lowers expression trees to register instructions. compile_expr switches on the node kind and
// recurses, handing each operand a register from env->alloc_reg and cutting env->top back with
// set_top once the instruction that reads it is emitted. That release is what makes lists of
// arguments or elements land in consecutive registers, which the call and literal instructions
// depend on. Conditional forms emit a forward jump and patch it when its target is reached. Binary
// operators take a separate path: compile_binop_chain walks the left side and compile_binop_tail
// finishes each operation.
JitOp arithmetic_op(const std::string& op) {
    if (op == "+") return JitOp::ADD;
    if (op == "-") return JitOp::SUB;
    if (op == "*") return JitOp::MUL;
    if (op == "/") return JitOp::DIV;
    if (op == "%") return JitOp::MOD;
    if (op == "==") return JitOp::CMP_EQ;
    if (op == "!=") return JitOp::CMP_NEQ;
    if (op == "<") return JitOp::CMP_LT;
    if (op == "<=") return JitOp::CMP_LTE;
    if (op == ">") return JitOp::CMP_GT;
    if (op == ">=") return JitOp::CMP_GTE;
    if (op == "&") return JitOp::BIT_AND;
    if (op == "|") return JitOp::BIT_OR;
    if (op == "^") return JitOp::BIT_XOR;
    if (op == "<<") return JitOp::LSHIFT;
    if (op == ">>") return JitOp::RSHIFT;
    throw std::runtime_error("unknown binary operator '" + op + "'");
}

}  // namespace

void JitCompiler::compile_expr(const Expr* expr, std::uint16_t d) {
    if (expr == nullptr) {
        emit(JitOp::LOAD_NIL, d, 0, 0, 0, -1, 0);
        return;
    }
    // Held until this call returns, so each nested expression adds one guard to those of its
    // parents.
    DepthGuard depth(*this);
    const std::int32_t line = expr->line;

    switch (expr->kind) {
        case NodeKind::NUM_LIT:
            load_number(d, static_cast<const NumLit*>(expr)->value, line);
            break;
        case NodeKind::STR_LIT: {
            const std::string& text = static_cast<const StrLit*>(expr)->value;
            // Even an escaped "{{" has to go through the splitter, which turns it into a single
            // brace. Only text with no brace at all can be loaded as it stands.
            if (text.find('{') != std::string::npos) compile_interpolated_string(text, line, d);
            else load_string(d, text, line);
            break;
        }
        case NodeKind::BOOL_LIT:
            emit(JitOp::LOAD_BOOL, d, 0, 0, static_cast<const BoolLit*>(expr)->value ? 1 : 0, -1,
                 line);
            break;
        case NodeKind::NIL_LIT:
            emit(JitOp::LOAD_NIL, d, 0, 0, 0, -1, line);
            break;
        case NodeKind::IDENT:
            // The false asks for the ordinary load, where an undefined name is an error. Call
            // targets and null-safe receivers pass true instead.
            emit_load_var(static_cast<const Ident*>(expr)->name, d, line, false);
            break;
        case NodeKind::BIN_OP:
            compile_binop_chain(static_cast<const BinOp*>(expr), d);
            break;
        case NodeKind::UNARY_OP: {
            const auto* e = static_cast<const UnaryOp*>(expr);
            JitOp op;
            if (e->op == "-") op = JitOp::NEG;
            else if (e->op == "not") op = JitOp::LOGICAL_NOT;
            else if (e->op == "~") op = JitOp::BIT_NOT;
            else throw std::runtime_error("unknown unary operator '" + e->op + "'");
            const std::uint16_t t = env->alloc_reg();
            compile_expr(e->operand.get(), t);
            emit(op, d, t, 0, 0, -1, line);
            set_top(t);
            break;
        }
        case NodeKind::DOT_ACCESS: {
            const auto* e = static_cast<const DotAccess*>(expr);
            const std::uint16_t o = env->alloc_reg();
            // The receiver gets its own register rather than d, because the nil test and the
            // DOT_GET below both read it.
            compile_receiver(e, e->obj.get(), e->optional, o);
            const std::int32_t name = chunk.add_string(e->prop);
            if (!e->optional) {
                emit(JitOp::DOT_GET, d, o, 0, 0, name, line);
            } else {
                // Null-safe form: n holds nil, t holds the result of o == n, and a true t jumps
                // past the DOT_GET to the LOAD_NIL. Both paths meet at done with d written exactly
                // once.
                const std::uint16_t n = env->alloc_reg();
                const std::uint16_t t = env->alloc_reg();
                emit(JitOp::LOAD_NIL, n, 0, 0, 0, -1, line);
                emit(JitOp::CMP_EQ, t, o, n, 0, -1, line);
                const std::size_t is_nil = emit_jump(JitOp::JUMP_IF_TRUE, t, line);
                emit(JitOp::DOT_GET, d, o, 0, 0, name, line);
                const std::size_t done = emit_jump(JitOp::JUMP, 0, line);
                patch(is_nil);
                emit(JitOp::LOAD_NIL, d, 0, 0, 0, -1, line);
                patch(done);
            }
            // o was the first register taken here, so cutting back to it also frees n and t.
            set_top(o);
            break;
        }
        case NodeKind::INDEX: {
            const auto* e = static_cast<const IndexExpr*>(expr);
            const std::uint16_t o = env->alloc_reg();
            const std::uint16_t k = env->alloc_reg();
            // The object is evaluated before the key, and its value stays in o while the key's
            // code runs.
            compile_expr(e->obj.get(), o);
            compile_expr(e->key.get(), k);
            emit(JitOp::INDEX_GET, d, o, k, 0, -1, line);
            set_top(o);
            break;
        }
        case NodeKind::CALL: {
            const auto* e = static_cast<const CallExpr*>(expr);
            const std::uint16_t saved = env->top;
            // The callee sits directly below its arguments. With f = 5 and two arguments, the
            // function is in 5, the arguments are in 6 and 7, and CALL_FUNC receives 5, 6 and the
            // count 2.
            const std::uint16_t f = env->alloc_reg();
            // A builtin, or a function defined later, must not fail at the load.
            emit_load_var(e->name, f, line, true);
            // Each argument frees its own temporaries before the next alloc_reg, so no gap can
            // open between arguments. A register kept across iterations would break the call
            // layout.
            for (const auto& a : e->args) compile_expr(a.get(), env->alloc_reg());
            emit(JitOp::CALL_FUNC, d, f, static_cast<std::uint16_t>(f + 1),
                 static_cast<std::int32_t>(e->args.size()), chunk.add_string(e->name), line);
            set_top(saved);
            break;
        }
        case NodeKind::METHOD_CALL: {
            const auto* e = static_cast<const MethodCallExpr*>(expr);
            const std::uint16_t o = env->alloc_reg();
            compile_receiver(e, e->obj.get(), e->optional, o);
            const auto argc = static_cast<std::int32_t>(e->args.size());
            const std::int32_t name = chunk.add_string(e->method);
            if (!e->optional) {
                for (const auto& a : e->args) compile_expr(a.get(), env->alloc_reg());
                // Only the receiver register and the count are passed; the arguments are expected
                // from o + 1 on, so nothing else may be allocated in between.
                emit(JitOp::METHOD_CALL, d, o, 0, argc, name, line);
            } else {
                // These two serve only the nil test. With o = 4 they are 5 and 6, and both are
                // given up before the arguments are placed, so the first argument takes 5 just as
                // in the plain form.
                const std::uint16_t n = env->alloc_reg();
                const std::uint16_t t = env->alloc_reg();
                emit(JitOp::LOAD_NIL, n, 0, 0, 0, -1, line);
                emit(JitOp::CMP_EQ, t, o, n, 0, -1, line);
                // The jump comes before the argument code, so a nil receiver skips evaluating the
                // arguments as well as the call.
                const std::size_t is_nil = emit_jump(JitOp::JUMP_IF_TRUE, t, line);
                set_top(n);  // the arguments follow the receiver directly
                for (const auto& a : e->args) compile_expr(a.get(), env->alloc_reg());
                emit(JitOp::METHOD_CALL, d, o, 0, argc, name, line);
                const std::size_t done = emit_jump(JitOp::JUMP, 0, line);
                patch(is_nil);
                emit(JitOp::LOAD_NIL, d, 0, 0, 0, -1, line);
                patch(done);
            }
            set_top(o);
            break;
        }
        case NodeKind::SUPER_CALL: {
            const auto* e = static_cast<const SuperCallExpr*>(expr);
            // Records where the first argument will go without reserving it. With no arguments f
            // names an unreserved register, and the count of 0 goes with it.
            const std::uint16_t f = env->top;
            for (const auto& a : e->args) compile_expr(a.get(), env->alloc_reg());
            emit(JitOp::SUPER_CALL, d, f, 0, static_cast<std::int32_t>(e->args.size()),
                 chunk.add_string(e->method), line);
            set_top(f);
            break;
        }
        case NodeKind::ARRAY_LIT: {
            const auto* e = static_cast<const ArrayLit*>(expr);
            const std::uint16_t f = env->top;
            for (const auto& el : e->elements) compile_expr(el.get(), env->alloc_reg());
            emit(JitOp::MAKE_ARRAY, d, f, 0, static_cast<std::int32_t>(e->elements.size()), -1,
                 line);
            set_top(f);
            break;
        }
        case NodeKind::DICT_LIT: {
            const auto* e = static_cast<const DictLit*>(expr);
            const std::uint16_t f = env->top;
            // Keys and values alternate in consecutive registers. Two keys with f = 3 give key,
            // value, key, value in 3 to 6, and MAKE_DICT gets the number of pairs, 2, not the
            // number of registers. The order comes from the key list, with entries used only for
            // lookup.
            for (const std::string& key : e->keys) {
                load_string(env->alloc_reg(), key, line);
                const std::uint16_t v = env->alloc_reg();
                auto it = e->entries.find(key);
                // A key without an entry still needs its value slot filled, so it passes null and
                // gets nil.
                compile_expr(it != e->entries.end() ? it->second.get() : nullptr, v);
            }
            emit(JitOp::MAKE_DICT, d, f, 0, static_cast<std::int32_t>(e->keys.size()), -1, line);
            set_top(f);
            break;
        }
        case NodeKind::NEW_EXPR: {
            const auto* e = static_cast<const NewExpr*>(expr);
            const std::uint16_t f = env->top;
            for (const auto& a : e->args) compile_expr(a.get(), env->alloc_reg());
            emit(JitOp::NEW_INSTANCE, d, f, 0, static_cast<std::int32_t>(e->args.size()),
                 chunk.add_string(e->class_name), line);
            set_top(f);
            break;
        }
        case NodeKind::TERNARY: {
            const auto* e = static_cast<const TernaryExpr*>(expr);
            const std::uint16_t c = env->alloc_reg();
            compile_expr(e->cond.get(), c);
            const std::size_t other = emit_jump(JitOp::JUMP_IF_FALSE, c, line);
            // Both branches target the same d, which needs no merging move since only one of them
            // runs.
            compile_expr(e->then_expr.get(), d);
            const std::size_t done = emit_jump(JitOp::JUMP, 0, line);
            patch(other);
            compile_expr(e->else_expr.get(), d);
            patch(done);
            set_top(c);
            break;
        }
        case NodeKind::FUNC_EXPR: {
            const auto* e = static_cast<const FuncExpr*>(expr);
            // The body's code is emitted right here, behind its own jump, and the returned index
            // into chunk.functions is what MAKE_LAMBDA carries.
            const int fn = compile_function_body("", e->params, e->defaults, e->body.get(), line);
            emit(JitOp::MAKE_LAMBDA, d, 0, 0, fn, -1, line);
            break;
        }
        case NodeKind::STR_INTERP: {
            const auto* e = static_cast<const StrInterp*>(expr);
            // Must be handled first, because the code below reads part 0 unconditionally.
            if (e->parts.empty()) {
                load_string(d, "", line);
                break;
            }
            // d accumulates the result while one temporary is reused. For three parts: d = p0, t =
            // p1, d = d + t, t = p2, d = d + t. A single part emits no ADD, so its value is left
            // in d unconverted.
            compile_expr(e->parts[0].get(), d);
            const std::uint16_t t = env->alloc_reg();
            for (std::size_t i = 1; i < e->parts.size(); ++i) {
                compile_expr(e->parts[i].get(), t);
                emit(JitOp::ADD, d, d, t, 0, -1, line);
            }
            set_top(t);
            break;
        }
        default:
            throw std::runtime_error("cannot compile expression of kind " +
                                     std::to_string(static_cast<int>(expr->kind)));
    }
}

// The receiver of a member access or method call. A null-safe access reads a
// receiver variable quietly, so an undefined name gives nil, not E100.
void JitCompiler::compile_receiver(const Expr* access, const Expr* obj, bool optional,
                                   std::uint16_t dst) {
    // Only a bare variable is read quietly. Any other receiver goes through compile_expr, where a
    // name inside it follows the rules of its own access.
    if (optional && obj != nullptr && obj->kind == NodeKind::IDENT) {
        emit_load_var(static_cast<const Ident*>(obj)->name, dst, access->line, true);
    } else {
        compile_expr(obj, dst);
    }
}

// A left-associative chain (a + b + c + ...) leans left as deep as it is
// long. Walk the left spine with a loop, reserving each level's left
// register on the way down exactly as the recursive scheme would, compile
// the leftmost operand, then finish the levels from the inside out.
void JitCompiler::compile_binop_chain(const BinOp* root, std::uint16_t dst) {
    // One pending operation: its result goes to dst and its left operand to left. The left of one
    // level is the dst of the next one inward.
    struct Level {
        const BinOp* node;
        std::uint16_t dst;
        std::uint16_t left;
    };
    std::vector<Level> spine;
    const Expr* cur = root;
    std::uint16_t d = dst;
    // For a + b + c with dst 2 and the top at 5, the outer level is (2, 5) and the inner one (5,
    // 6). Then a goes to 6, the inner tail computes 5 = 6 + b, and the outer tail computes 2 = 5 +
    // c.
    while (cur != nullptr && cur->kind == NodeKind::BIN_OP) {
        const auto* b = static_cast<const BinOp*>(cur);
        const std::uint16_t l = env->alloc_reg();
        spine.push_back(Level{b, d, l});
        d = l;
        cur = b->left.get();
    }
    compile_expr(cur, d);
    // The innermost level holds the highest register, so finishing in reverse frees registers in
    // stack order and has each left operand ready before its tail reads it.
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        compile_binop_tail(it->node, it->dst, it->left);
    }
}

// Everything of one binary operation after its left operand is in `l`;
// frees `l` at the end.
void JitCompiler::compile_binop_tail(const BinOp* e, std::uint16_t d, std::uint16_t l) {
    const std::int32_t line = e->line;
    const std::string& op = e->op;
    if (op == "and" || op == "or") {
        // The deciding operand's own value, the right one evaluated only when needed.
        const std::size_t decided =
            emit_jump(op == "and" ? JitOp::JUMP_IF_FALSE : JitOp::JUMP_IF_TRUE, l, line);
        // For "true or f()" the jump is taken, f is never called and the MOVE copies true into d.
        // For "false or f()" it falls through, and the call's result is written straight to d.
        compile_expr(e->right.get(), d);
        const std::size_t done = emit_jump(JitOp::JUMP, 0, line);
        patch(decided);
        emit(JitOp::MOVE, d, l, 0, 0, -1, line);
        patch(done);
    } else if (op == "??") {
        const std::uint16_t n = env->alloc_reg();
        const std::uint16_t t = env->alloc_reg();
        emit(JitOp::LOAD_NIL, n, 0, 0, 0, -1, line);
        // Tests for nil, not for truth, which is what separates this operator from "or". The right
        // side is evaluated only when l is nil.
        emit(JitOp::CMP_NEQ, t, l, n, 0, -1, line);
        const std::size_t keep = emit_jump(JitOp::JUMP_IF_TRUE, t, line);
        compile_expr(e->right.get(), d);
        const std::size_t done = emit_jump(JitOp::JUMP, 0, line);
        patch(keep);
        emit(JitOp::MOVE, d, l, 0, 0, -1, line);
        patch(done);
    } else {
        // "in" is singled out because arithmetic_op does not know it. An unknown operator throws
        // here, before any code for the right operand is emitted.
        const JitOp code = op == "in" ? JitOp::OP_IN : arithmetic_op(op);
        const std::uint16_t r = env->alloc_reg();
        compile_expr(e->right.get(), r);
        emit(code, d, l, r, 0, -1, line);
    }
    set_top(l);
}
