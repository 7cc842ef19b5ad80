// Expression inference and call checking.
//
// Inference always walks every subexpression, so findings inside them are
// reported even where the result is unknown.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "frontend/typecheck.h"

namespace {

// Out of line: an inlined temporary would take a slot in every frame.
[[gnu::noinline]] TypeAnnot known(SType k) { return TypeAnnot{k, std::string(), true}; }

// Absent and ANY are treated alike here, so a written `any` silences operand checks just as a
// missing annotation does.
bool is_unknown(const TypeAnnot& t) { return !t.present || t.kind == SType::ANY; }

// The presence test matters because a default annotation also carries a kind, which must not count
// as knowledge.
bool is_known(const TypeAnnot& t, SType k) { return t.present && t.kind == k; }

}  // namespace

// Every case with locals of its own lives in a separate function, so the
// frame that recursion stacks up holds only what that node kind needs.
TypeAnnot TypeChecker::infer(const Expr* e) {
    if (e == nullptr) return TypeAnnot{};
    // Each nested expression costs 2 of the 4000 budget, so about 2000 levels fit when nothing
    // else is open. The guard's destructor gives the cost back on every return path, including the
    // early one below.
    DepthGuard guard(*this, kExprCost);
    if (guard.deep()) return TypeAnnot{};

    switch (e->kind) {
        case NodeKind::NUM_LIT: return known(SType::NUMBER);
        case NodeKind::STR_LIT: return known(SType::STRING);
        case NodeKind::BOOL_LIT: return known(SType::BOOL);
        case NodeKind::NIL_LIT: return known(SType::NIL);
        case NodeKind::IDENT: return infer_ident(static_cast<const Ident*>(e));
        case NodeKind::BIN_OP: return infer_binop(static_cast<const BinOp*>(e));
        case NodeKind::UNARY_OP: return infer_unary(static_cast<const UnaryOp*>(e));
        case NodeKind::DOT_ACCESS: {
            const auto* d = static_cast<const DotAccess*>(e);
            // The receiver is walked only for the findings inside it; member types are not
            // tracked, so the result is unknown.
            infer_receiver(d->obj.get(), d->optional);
            return TypeAnnot{};
        }
        case NodeKind::INDEX: return infer_index(static_cast<const IndexExpr*>(e));
        case NodeKind::CALL: return check_call(static_cast<const CallExpr*>(e));
        case NodeKind::METHOD_CALL: {
            // Methods have no checked signatures.
            const auto* m = static_cast<const MethodCallExpr*>(e);
            infer_receiver(m->obj.get(), m->optional);
            infer_each(m->args);
            return TypeAnnot{};
        }
        case NodeKind::SUPER_CALL:
            infer_each(static_cast<const SuperCallExpr*>(e)->args);
            return TypeAnnot{};
        case NodeKind::ARRAY_LIT:
            infer_each(static_cast<const ArrayLit*>(e)->elements);
            return known(SType::ARRAY);
        case NodeKind::DICT_LIT:
            // Only the second part of each entry is walked.
            for (const auto& entry : static_cast<const DictLit*>(e)->entries) {
                infer_discard(entry.second.get());
            }
            return known(SType::DICT);
        case NodeKind::NEW_EXPR: return infer_new(static_cast<const NewExpr*>(e));
        case NodeKind::TERNARY: return infer_ternary(static_cast<const TernaryExpr*>(e));
        case NodeKind::FUNC_EXPR:
            infer_func_expr(static_cast<const FuncExpr*>(e));
            return TypeAnnot{};  // there is no function type
        case NodeKind::STR_INTERP:
            infer_each(static_cast<const StrInterp*>(e)->parts);
            return known(SType::STRING);
        default: return TypeAnnot{};
    }
}

void TypeChecker::infer_discard(const Expr* e) {
    if (e != nullptr) infer(e);
}

// A null-safe access reads a bare receiver name quietly: an undefined one
// gives nil, not E100.
void TypeChecker::infer_receiver(const Expr* obj, bool optional) {
    // Only a bare name is skipped. Any other receiver, such as a call, is still walked so that
    // findings inside it are reported.
    if (optional && obj != nullptr && obj->kind == NodeKind::IDENT) return;
    infer_discard(obj);
}

void TypeChecker::infer_each(const ExprList& list) {
    for (const ExprPtr& x : list) infer_discard(x.get());
}

TypeAnnot TypeChecker::infer_new(const NewExpr* n) {
    infer_each(n->args);
    // The class name is carried along without a lookup here, which lets compatible() compare it
    // with an expected class later.
    return TypeAnnot{SType::CLASS, n->class_name, true};
}

TypeAnnot TypeChecker::infer_index(const IndexExpr* ix) {
    // The receiver is inferred before the key, which keeps findings in source order. Indexing a
    // string gives a string; elements of any other receiver have no tracked type.
    const bool on_string = is_known(infer(ix->obj.get()), SType::STRING);
    infer_discard(ix->key.get());
    return on_string ? known(SType::STRING) : TypeAnnot{};
}

TypeAnnot TypeChecker::infer_ternary(const TernaryExpr* t) {
    infer_discard(t->cond.get());
    TypeAnnot then_type = infer(t->then_expr.get());
    const TypeAnnot else_type = infer(t->else_expr.get());
    // Compatibility is not symmetric, so both directions must hold. A subclass in one branch and
    // its ancestor in the other fit one way only, and the result is unknown rather than either
    // class.
    if (compatible(then_type, else_type) && compatible(else_type, then_type)) return then_type;
    return TypeAnnot{};
}

// A left-associative chain (a + b + c ...) leans left as deep as it is long:
// walk its left spine with a loop, then combine from the innermost operation
// out, in the order the recursive walk would.
TypeAnnot TypeChecker::infer_binop(const BinOp* b) {
    // Without a chain on the left, plain recursion is enough and no spine has to be built.
    if (b->left == nullptr || b->left->kind != NodeKind::BIN_OP) {
        const TypeAnnot l = infer(b->left.get());
        const TypeAnnot r = infer(b->right.get());
        return binop_result(b, l, r);
    }
    const BinOpSpine spine = left_spine(b);
    TypeAnnot l = infer(spine.bottom);
    // The reverse walk starts at the innermost operation, and l carries the result so far. For 1 +
    // 2 + "x", l goes from number to number after 2, then to string after "x".
    for (auto it = spine.ops.rbegin(); it != spine.ops.rend(); ++it) {
        const TypeAnnot r = infer((*it)->right.get());
        l = binop_result(*it, l, r);
    }
    return l;
}

// Derives the result type from operand types that are already inferred, so both the recursive path
// and the spine loop can share it. It walks no subexpressions itself.
TypeAnnot TypeChecker::binop_result(const BinOp* b, const TypeAnnot& l, const TypeAnnot& r) {
    const std::string& op = b->op;
    if (op == "and" || op == "or" || op == "==" || op == "!=" || op == "in") return known(SType::BOOL);
    if (op == "<" || op == ">" || op == "<=" || op == ">=") {
        require_number(l, b->line, "E201", "left operand of '", op, "'");
        require_number(r, b->line, "E201", "right operand of '", op, "'");
        return known(SType::BOOL);
    }
    if (op == "??") {
        // A left side known to be nil always yields the right side. Otherwise the type is kept
        // only if the two sides fit each other both ways; a number with a string fallback becomes
        // unknown.
        if (is_known(l, SType::NIL)) return r;
        if (compatible(l, r) && compatible(r, l)) return l;
        return TypeAnnot{};
    }
    if (op == "-" || op == "*" || op == "/" || op == "%" || op == "|" || op == "^" || op == "&" ||
        op == "<<" || op == ">>") {
        require_number(l, b->line, "E201", "left operand of '", op, "'");
        require_number(r, b->line, "E201", "right operand of '", op, "'");
        // The result is a number even after a bad operand was reported, so the enclosing operator
        // does not complain again: ("a" - 1) * 2 gives one finding, not two.
        return known(SType::NUMBER);
    }
    if (op == "+") {
        // Unknown operands must leave first, because the code below compares kinds as if both were
        // known. The order after that matters too: a string on either side makes a string, and
        // what is left, such as nil + 1, is reported.
        if (is_unknown(l) || is_unknown(r)) return TypeAnnot{};
        if (l.kind == SType::NUMBER && r.kind == SType::NUMBER) return known(SType::NUMBER);
        if (l.kind == SType::STRING || r.kind == SType::STRING) return known(SType::STRING);
        report(b->line, "E201",
               {"operator '+' requires two numbers or at least one string, got ", l, " and ", r, "."});
        return TypeAnnot{};
    }
    return TypeAnnot{};
}

TypeAnnot TypeChecker::infer_unary(const UnaryOp* u) {
    // The operand is inferred before the operator is looked at, so its findings appear even for
    // `not`, which accepts any type.
    const TypeAnnot t = infer(u->operand.get());
    if (u->op == "not") return known(SType::BOOL);
    if (u->op == "-" || u->op == "~") {
        require_number(t, u->line, "E201", "operand of '", u->op, "'");
        return known(SType::NUMBER);
    }
    return TypeAnnot{};
}

void TypeChecker::infer_func_expr(const FuncExpr* f) {
    TypeAnnot saved = std::move(current_return);
    // Cleared so that a return inside this body is not checked against the declared type of the
    // enclosing function; the saved value is put back at the end.
    current_return = TypeAnnot{};
    // The variable scope is opened before the body's signature scope and records the depth at that
    // moment. A parameter therefore hides a like-named function of an enclosing block, but not one
    // defined in this body.
    push_var_scope();
    open_name_frame(false);
    for (const std::string& p : f->params) {
        env.set(p, TypeAnnot{}, false);
        define_name(p);
    }
    // Defaults are walked after the parameters are defined, so a default that reads a parameter
    // finds it instead of a global.
    infer_each(f->defaults);
    if (f->body) {
        push_func_scope();
        // Signatures are registered before any statement is checked, so a call standing above the
        // function's definition can already be matched.
        register_functions(f->body.get());
        for (const StmtPtr& s : f->body->statements) check_stmt(s.get());
        pop_func_scope();
    }
    // Scopes close in the reverse of the order they were opened; the parameters' types go only
    // after the body has been fully checked.
    close_name_frame();
    env.pop();
    current_return = std::move(saved);
}

TypeAnnot TypeChecker::check_call(const CallExpr* call) {
    // Argument types are kept only when there is a signature to check them
    // against.
    if (find_signature(call->name) == nullptr) {
        // With no signature to match, the arguments are still walked for their own findings.
        infer_each(call->args);
        return TypeAnnot{};
    }
    return check_typed_call(call);
}

TypeAnnot TypeChecker::check_typed_call(const CallExpr* call) {
    std::vector<TypeAnnot> args(call->args.size());
    // All arguments are inferred before any is compared, so findings inside them come ahead of
    // those about the call itself.
    for (std::size_t i = 0; i < args.size(); ++i) args[i] = infer(call->args[i].get());
    return apply_signature(call, args);
}

TypeAnnot TypeChecker::apply_signature(const CallExpr* call, const std::vector<TypeAnnot>& args) {
    // Looked up again: inferring the arguments may have grown func_scopes
    // and moved its maps.
    const FuncSig* sig = find_signature(call->name);
    if (sig == nullptr) return TypeAnnot{};

    const std::size_t argc = args.size();
    if (argc < sig->min_args || argc > sig->max_args) {
        std::string expects = std::to_string(sig->min_args);
        // A range is shown only when some parameters are optional: limits 1 and 2 print "1..2",
        // while 2 and 2 print "2".
        if (sig->min_args != sig->max_args) expects += ".." + std::to_string(sig->max_args);
        error(call->line, "E203",
              "function '" + call->name + "' expects " + expects + " argument(s), got " +
                  std::to_string(argc) + ".");
    }
    // A wrong count does not stop the type checks. The smaller size keeps both vectors in bounds:
    // three arguments for two parameters compare the first two.
    const std::size_t n = std::min(sig->param_types.size(), argc);
    for (std::size_t i = 0; i < n; ++i) {
        const TypeAnnot& p = sig->param_types[i];
        if (compatible(p, args[i])) continue;
        const std::string param = i < sig->params.size() ? sig->params[i] : std::string();
        error(call->line, "E204",
              "argument " + std::to_string(i + 1) + " ('" + param + "') of function '" + call->name +
                  "' expects " + describe(p) + ", got " + describe(args[i]) + ".");
    }
    // The declared type is returned even after findings, so the surrounding expression is still
    // checked against it.
    return sig->return_type;
}
