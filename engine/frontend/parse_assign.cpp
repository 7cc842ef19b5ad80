// Statements that begin with an identifier: assignments (plain, typed,
// compound, to a member, to an element), calls by name, method calls on a
// variable, and otherwise a legacy command statement or its refusal.
#include <algorithm>
#include <utility>
#include <vector>

#include "frontend/parser.h"

namespace {

// The bare operator of a compound assignment token, or nullptr.
const char* bare_op(TT t) {
    switch (t) {
        case TT::PLUS_ASSIGN: return "+";
        case TT::MINUS_ASSIGN: return "-";
        case TT::STAR_ASSIGN: return "*";
        case TT::SLASH_ASSIGN: return "/";
        case TT::PERCENT_ASSIGN: return "%";
        default: return nullptr;
    }
}

}  // namespace

namespace {

// Node builders, out of line so that their temporaries stay off the
// recursive path.
[[gnu::noinline]] StmtPtr make_assign(const Token& name, ExprPtr& value, TypeAnnot* type,
                                      int32_t line) {
    if (type) return std::make_unique<AssignStmt>(name.text, std::move(value), std::move(*type), line);
    return std::make_unique<AssignStmt>(name.text, std::move(value), line);
}

[[gnu::noinline]] StmtPtr make_in_place(const Token& name, const char* op, ExprPtr& value,
                                        int32_t line) {
    return std::make_unique<InPlaceStmt>(name.text, op, std::move(value), line);
}

[[gnu::noinline]] StmtPtr make_call_stmt(const Token& name, ExprList& args, int32_t line) {
    auto call = std::make_unique<CallExpr>(name.text, std::move(args), line);
    return std::make_unique<ExprStmt>(std::move(call), line);
}

[[gnu::noinline]] StmtPtr make_method_stmt(const Token& name, const Token& method, ExprList& args,
                                           int32_t line) {
    auto call = std::make_unique<MethodCallExpr>(std::make_unique<Ident>(name.text, line), method.text,
                                                 std::move(args), false, line);
    return std::make_unique<ExprStmt>(std::move(call), line);
}

// name.prop op= v  becomes  name.prop is (name.prop op v)
[[gnu::noinline]] StmtPtr make_dot_assign(const Token& name, const Token& prop, const char* op,
                                          ExprPtr& value, int32_t line) {
    if (op) {
        auto old = std::make_unique<DotAccess>(std::make_unique<Ident>(name.text, line), prop.text,
                                               false, line);
        value = std::make_unique<BinOp>(op, std::move(old), std::move(value), line);
    }
    return std::make_unique<DotAssignStmt>(name.text, prop.text, std::move(value), line);
}

// name[key] op= v  becomes  name[key] is (name[copy of key] op v)
[[gnu::noinline]] StmtPtr make_index_assign(const Token& name, ExprPtr& key, const char* op,
                                            ExprPtr& copy, ExprPtr& value, int32_t line) {
    if (op) {
        auto old = std::make_unique<IndexExpr>(std::make_unique<Ident>(name.text, line),
                                               std::move(copy), line);
        value = std::make_unique<BinOp>(op, std::move(old), std::move(value), line);
    }
    return std::make_unique<IndexAssignStmt>(name.text, std::move(key), std::move(value), line);
}

[[gnu::noinline, noreturn]] void throw_legacy_disabled(const Token& name, int32_t line) {
    throw ParseError("legacy command-style syntax is disabled; use '" + name.text + "(...)' instead",
                     line, name.text);
}

inline bool is_compound_op(TT t) { return bare_op(t) != nullptr; }

}  // namespace

// Decides by the token after the name; each form is built out of line so that
// this frame, which sits on the recursive path, stays small.
std::unique_ptr<Stmt> Parser::parse_ident_stmt(int32_t line) {
    const Token& name = advance();
    const TT t = peek().type;
    switch (t) {
        case TT::DOT: return parse_dot_stmt(name, line);
        case TT::LBRACKET: return parse_index_stmt(name, line);
        case TT::LPAREN: return parse_call_stmt(name, line);
        case TT::COLON:
        case TT::KW_IS: return parse_value_stmt(name, line);
        default: break;
    }
    if (is_compound_op(t)) return parse_value_stmt(name, line);
    if (!allow_legacy) throw_legacy_disabled(name, line);
    return parse_cmd(name.text, line);
}

// name(args)
std::unique_ptr<Stmt> Parser::parse_call_stmt(const Token& name, int32_t line) {
    advance();  // '('
    int h = 0;
    ExprList args = parse_items(TT::RPAREN, ")", h);
    eat_newline();
    return make_call_stmt(name, args, line);
}

// name is v, name: type is v, name op= v
std::unique_ptr<Stmt> Parser::parse_value_stmt(const Token& name, int32_t line) {
    const Token& first = advance();  // ':', 'is' or the compound operator
    if (first.type == TT::COLON) {
        TypeAnnot type = parse_type_annot();
        expect(TT::KW_IS, "is");
        ExprPtr value = parse_coalesce(false);
        eat_newline();
        return make_assign(name, value, &type, line);
    }
    ExprPtr value = parse_coalesce(false);
    eat_newline();
    if (first.type == TT::KW_IS) return make_assign(name, value, nullptr, line);
    return make_in_place(name, bare_op(first.type), value, line);
}

// name.prop is v, name.prop op= v, name.method(args)
std::unique_ptr<Stmt> Parser::parse_dot_stmt(const Token& name, int32_t line) {
    advance();  // '.'
    const Token& prop = expect(TT::IDENT, "identifier");
    const Token& next = peek();
    if (next.type == TT::KW_IS || is_compound_op(next.type)) {
        advance();
        ExprPtr value = parse_coalesce(false);
        const char* op = bare_op(next.type);
        if (op) note_height(height_ + 2);
        StmtPtr stmt = make_dot_assign(name, prop, op, value, line);
        eat_newline();
        return stmt;
    }
    if (next.type == TT::LPAREN) {
        advance();
        int h = 0;
        ExprList args = parse_items(TT::RPAREN, ")", h);
        eat_newline();
        return make_method_stmt(name, prop, args, line);
    }
    // Longer chains (`a.b.c is 1`, `a.b[0] is 1`) and a bare `a.b` are not statements.
    throw ParseError("syntax error", next.line);
}

// name[key] is v, name[key] op= v
std::unique_ptr<Stmt> Parser::parse_index_stmt(const Token& name, int32_t line) {
    advance();  // '['
    ExprPtr key = parse_coalesce(false);
    const int key_height = height_;
    expect(TT::RBRACKET, "]");
    const Token& next = peek();
    if (next.type != TT::KW_IS && !is_compound_op(next.type)) expect(TT::KW_IS, "is");  // throws
    advance();
    const char* op = bare_op(next.type);
    // The old value is read through a separate copy of the key, made before
    // the value is parsed; the key is therefore evaluated twice at run time.
    ExprPtr copy;
    if (op) copy = clone_expr_for_compound_assign(key.get());
    ExprPtr value = parse_coalesce(false);
    if (op) note_height(std::max(key_height + 1, height_) + 1);
    StmtPtr stmt = make_index_assign(name, key, op, copy, value, line);
    eat_newline();
    return stmt;
}

namespace {

[[gnu::noinline]] ExprList clone_list(Parser& p, const ExprList& src) {
    ExprList out;
    out.reserve(src.size());
    for (const auto& e : src) out.push_back(p.clone_expr_for_compound_assign(e.get()));
    return out;
}

[[gnu::noinline]] ExprPtr clone_leaf(const Expr* e) {
    const int32_t line = e->line;
    switch (e->kind) {
        case NodeKind::NUM_LIT: return std::make_unique<NumLit>(static_cast<const NumLit*>(e)->value, line);
        case NodeKind::STR_LIT: return std::make_unique<StrLit>(static_cast<const StrLit*>(e)->value, line);
        case NodeKind::BOOL_LIT:
            return std::make_unique<BoolLit>(static_cast<const BoolLit*>(e)->value, line);
        case NodeKind::NIL_LIT: return std::make_unique<NilLit>(line);
        default: return std::make_unique<Ident>(static_cast<const Ident*>(e)->name, line);
    }
}

}  // namespace

// A deep copy keeping every node's kind and line; the copy's depth equals the
// source's, which the parser has already bounded.
std::unique_ptr<Expr> Parser::clone_expr_for_compound_assign(const Expr* e) {
    if (e == nullptr) return nullptr;
    switch (e->kind) {
        case NodeKind::NUM_LIT:
        case NodeKind::STR_LIT:
        case NodeKind::BOOL_LIT:
        case NodeKind::NIL_LIT:
        case NodeKind::IDENT: return clone_leaf(e);
        case NodeKind::FUNC_EXPR:
        case NodeKind::BLOCK:
            throw ParseError("unsupported compound assignment target expression", e->line);
        default: return clone_children(e);
    }
}

namespace {

// One builder per kind with children, so that each level of the copied
// tree costs two small frames.
// A left-associative chain is copied along its left spine with a loop, as
// deep as it is long.
[[gnu::noinline]] ExprPtr clone_bin(Parser& p, const BinOp* b) {
    const BinOpSpine spine = left_spine(b);
    ExprPtr left = p.clone_expr_for_compound_assign(spine.bottom);
    for (auto it = spine.ops.rbegin(); it != spine.ops.rend(); ++it) {
        ExprPtr right = p.clone_expr_for_compound_assign((*it)->right.get());
        left = std::make_unique<BinOp>((*it)->op, std::move(left), std::move(right), (*it)->line);
    }
    return left;
}

[[gnu::noinline]] ExprPtr clone_unary(Parser& p, const UnaryOp* u) {
    ExprPtr operand = p.clone_expr_for_compound_assign(u->operand.get());
    return std::make_unique<UnaryOp>(u->op, std::move(operand), u->line);
}

[[gnu::noinline]] ExprPtr clone_dot(Parser& p, const DotAccess* d) {
    ExprPtr obj = p.clone_expr_for_compound_assign(d->obj.get());
    return std::make_unique<DotAccess>(std::move(obj), d->prop, d->optional, d->line);
}

[[gnu::noinline]] ExprPtr clone_index(Parser& p, const IndexExpr* ix) {
    ExprPtr obj = p.clone_expr_for_compound_assign(ix->obj.get());
    ExprPtr key = p.clone_expr_for_compound_assign(ix->key.get());
    return std::make_unique<IndexExpr>(std::move(obj), std::move(key), ix->line);
}

[[gnu::noinline]] ExprPtr clone_call(Parser& p, const CallExpr* c) {
    ExprList args = clone_list(p, c->args);
    return std::make_unique<CallExpr>(c->name, std::move(args), c->line);
}

[[gnu::noinline]] ExprPtr clone_super(Parser& p, const SuperCallExpr* c) {
    ExprList args = clone_list(p, c->args);
    return std::make_unique<SuperCallExpr>(c->method, std::move(args), c->line);
}

[[gnu::noinline]] ExprPtr clone_method(Parser& p, const MethodCallExpr* m) {
    ExprPtr obj = p.clone_expr_for_compound_assign(m->obj.get());
    ExprList args = clone_list(p, m->args);
    return std::make_unique<MethodCallExpr>(std::move(obj), m->method, std::move(args), m->optional,
                                            m->line);
}

[[gnu::noinline]] ExprPtr clone_new(Parser& p, const NewExpr* n) {
    ExprList args = clone_list(p, n->args);
    return std::make_unique<NewExpr>(n->class_name, std::move(args), n->line);
}

[[gnu::noinline]] ExprPtr clone_array(Parser& p, const ArrayLit* a) {
    ExprList elements = clone_list(p, a->elements);
    return std::make_unique<ArrayLit>(std::move(elements), a->line);
}

[[gnu::noinline]] ExprPtr clone_interp(Parser& p, const StrInterp* s) {
    ExprList parts = clone_list(p, s->parts);
    return std::make_unique<StrInterp>(std::move(parts), s->line);
}

// Walks the keys in order; a repeated key is stored again, to the same effect.
[[gnu::noinline]] ExprPtr clone_dict(Parser& p, const DictLit* d) {
    auto copy = std::make_unique<DictLit>(d->line);
    for (const std::string& key : d->keys) {
        auto it = d->entries.find(key);
        if (it == d->entries.end()) continue;
        copy->keys.push_back(key);
        copy->entries[key] = p.clone_expr_for_compound_assign(it->second.get());
    }
    return copy;
}

[[gnu::noinline]] ExprPtr clone_ternary(Parser& p, const TernaryExpr* t) {
    ExprPtr c = p.clone_expr_for_compound_assign(t->cond.get());
    ExprPtr a = p.clone_expr_for_compound_assign(t->then_expr.get());
    ExprPtr b = p.clone_expr_for_compound_assign(t->else_expr.get());
    return std::make_unique<TernaryExpr>(std::move(c), std::move(a), std::move(b), t->line);
}

}  // namespace

std::unique_ptr<Expr> Parser::clone_children(const Expr* e) {
    switch (e->kind) {
        case NodeKind::BIN_OP: return clone_bin(*this, static_cast<const BinOp*>(e));
        case NodeKind::UNARY_OP: return clone_unary(*this, static_cast<const UnaryOp*>(e));
        case NodeKind::DOT_ACCESS: return clone_dot(*this, static_cast<const DotAccess*>(e));
        case NodeKind::INDEX: return clone_index(*this, static_cast<const IndexExpr*>(e));
        case NodeKind::CALL: return clone_call(*this, static_cast<const CallExpr*>(e));
        case NodeKind::SUPER_CALL: return clone_super(*this, static_cast<const SuperCallExpr*>(e));
        case NodeKind::METHOD_CALL: return clone_method(*this, static_cast<const MethodCallExpr*>(e));
        case NodeKind::NEW_EXPR: return clone_new(*this, static_cast<const NewExpr*>(e));
        case NodeKind::ARRAY_LIT: return clone_array(*this, static_cast<const ArrayLit*>(e));
        case NodeKind::STR_INTERP: return clone_interp(*this, static_cast<const StrInterp*>(e));
        case NodeKind::DICT_LIT: return clone_dict(*this, static_cast<const DictLit*>(e));
        case NodeKind::TERNARY: return clone_ternary(*this, static_cast<const TernaryExpr*>(e));
        default: throw ParseError("unsupported compound assignment target expression", e->line);
    }
}
