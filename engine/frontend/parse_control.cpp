// Compound statements: if/elif/else, while, repeat, the two for loops,
// try/catch/finally, match and when, and the global declaration.
//
// These functions sit on the recursive path of nested blocks, so node
// building is done out of line and the frames stay small.
#include <algorithm>
#include <utility>

#include "frontend/parser.h"

namespace {

[[gnu::noinline]] BlockPtr single_statement_block(StmtPtr stmt, int32_t line) {
    auto block = std::make_unique<ZevoBlock>(line);
    block->statements.push_back(std::move(stmt));
    return block;
}

struct ElifClause {
    ExprPtr cond;
    BlockPtr body;
    int32_t line;
};

[[gnu::noinline]] void add_clause(std::vector<ElifClause>& clauses, ExprPtr& cond, BlockPtr& body,
                                  int32_t line) {
    clauses.push_back(ElifClause{std::move(cond), std::move(body), line});
}

// Folds the clauses from the last to the first: each becomes an IfStmt alone
// in the else block of the one before it.
[[gnu::noinline]] StmtPtr fold_if(ExprPtr& cond, BlockPtr& then_block,
                                  std::vector<ElifClause>& clauses, BlockPtr& else_block,
                                  int32_t line) {
    for (auto it = clauses.rbegin(); it != clauses.rend(); ++it) {
        auto node = std::make_unique<IfStmt>(std::move(it->cond), std::move(it->body),
                                             std::move(else_block), it->line);
        else_block = single_statement_block(std::move(node), it->line);
    }
    return std::make_unique<IfStmt>(std::move(cond), std::move(then_block), std::move(else_block),
                                    line);
}

[[gnu::noinline]] StmtPtr make_if(ExprPtr& cond, BlockPtr& then_block, BlockPtr& else_block,
                                  int32_t line) {
    return std::make_unique<IfStmt>(std::move(cond), std::move(then_block), std::move(else_block),
                                    line);
}

[[gnu::noinline]] StmtPtr make_foreach(const Token& var, const Token* var2, ExprPtr& collection,
                                       BlockPtr& body, int32_t line) {
    return std::make_unique<ForeachStmt>(var.text, var2 ? var2->text : std::string(),
                                         std::move(collection), std::move(body), line);
}

[[gnu::noinline]] StmtPtr make_for(const Token& var, ExprPtr& from, ExprPtr& to, ExprPtr& step,
                                   BlockPtr& body, int32_t line) {
    return std::make_unique<ForStmt>(var.text, std::move(from), std::move(to), std::move(step),
                                     std::move(body), line);
}

[[gnu::noinline]] void add_arm(MatchStmt& node, MatchArm& arm) { node.arms.push_back(std::move(arm)); }

[[gnu::noinline]] void append_statement(ZevoBlock& block, StmtPtr stmt) {
    block.statements.push_back(std::move(stmt));
}

}  // namespace

std::unique_ptr<Stmt> Parser::parse_if() {
    const int32_t L = peek().line;
    expect(TT::KW_IF, "if");
    ExprPtr cond = parse_coalesce(false);
    expect(TT::KW_THEN, "then");
    if (at_line_end()) return parse_if_block_form(std::move(cond), L);
    return parse_if_line_form(std::move(cond), L);
}

// `if c then stmt [else [then] stmt | else [then] <block> end]`: no elif and
// no end of its own. The statement consumes its line break, so an else may
// follow on the same line or at the start of the next one.
std::unique_ptr<Stmt> Parser::parse_if_line_form(std::unique_ptr<Expr> cond, int32_t L) {
    BlockPtr then_block = single_statement_block(parse_stmt_body(L), L);
    BlockPtr else_block;
    if (peek().type == TT::KW_ELSE) {
        const int32_t E = advance().line;
        match(TT::KW_THEN);
        if (at_line_end()) {
            else_block = parse_body_to_end();
        } else {
            else_block = single_statement_block(parse_stmt_body(E), E);
        }
    }
    return make_if(cond, then_block, else_block, L);
}

// The body of an elif clause: a block, or one statement on the clause's line.
std::unique_ptr<ZevoBlock> Parser::parse_clause_body(int32_t M) {
    if (at_line_end()) {
        eat_newline();
        return parse_block();
    }
    return single_statement_block(parse_stmt_body(M), M);
}

std::unique_ptr<Stmt> Parser::parse_if_block_form(std::unique_ptr<Expr> cond, int32_t L) {
    eat_newline();
    BlockPtr then_block = parse_block();
    std::vector<ElifClause> clauses;
    for (;;) {
        int32_t M = 0;
        if (peek().type == TT::KW_ELIF) {
            M = peek().line;
            expect(TT::KW_ELIF, "elif");
        } else if (peek().type == TT::KW_ELSE && peek(1).type == TT::KW_IF) {
            advance();  // `else if` is an elif
            M = peek().line;
            expect(TT::KW_IF, "if");
        } else {
            break;
        }
        // Folding puts clause k one level below clause k-1, so a long chain is
        // as deep in the tree as it is long: measure each clause where it
        // will end up.
        const int saved_reach = reach_;
        reach_ = depth_;
        ExprPtr c = parse_coalesce(false);
        expect(TT::KW_THEN, "then");
        BlockPtr body = parse_clause_body(M);
        const int clause_reach = reach_ + static_cast<int>(clauses.size()) + 1;
        reach_ = saved_reach;
        note_reach(clause_reach);
        add_clause(clauses, c, body, M);
    }
    BlockPtr else_block;
    if (peek().type == TT::KW_ELSE) else_block = parse_if_else(L);
    expect(TT::KW_END, "end");
    eat_newline();
    return fold_if(cond, then_block, clauses, else_block, L);
}

// The else part of a block-form if, with the cursor on `else`.
std::unique_ptr<ZevoBlock> Parser::parse_if_else(int32_t L) {
    advance();  // else
    if (!match(TT::KW_THEN)) {
        eat_newline();  // a statement on the bare else line is an error
        return parse_block();
    }
    if (at_line_end()) {
        eat_newline();
        return parse_block();
    }
    // The block stands at the statement's line; the statement itself takes
    // the line of the whole if.
    const int32_t body_line = peek().line;
    return single_statement_block(parse_stmt_body(L), body_line);
}

// A header's line break, the block, and its `end` with the line break after it.
std::unique_ptr<ZevoBlock> Parser::parse_body_to_end() {
    eat_newline();
    BlockPtr body = parse_block();
    expect(TT::KW_END, "end");
    eat_newline();
    return body;
}

std::unique_ptr<Stmt> Parser::parse_while() {
    const int32_t L = peek().line;
    expect(TT::KW_WHILE, "while");
    ExprPtr cond = parse_coalesce(false);
    expect(TT::KW_DO, "do");
    BlockPtr body = parse_body_to_end();
    return std::make_unique<WhileStmt>(std::move(cond), std::move(body), L);
}

std::unique_ptr<Stmt> Parser::parse_repeat() {
    const int32_t L = peek().line;
    expect(TT::KW_REPEAT, "repeat");
    ExprPtr count = parse_coalesce(false);
    match(TT::KW_DO);
    BlockPtr body = parse_body_to_end();
    return std::make_unique<RepeatStmt>(std::move(count), std::move(body), L);
}

std::unique_ptr<Stmt> Parser::parse_for() {
    const int32_t L = peek().line;
    expect(TT::KW_FOR, "for");
    const Token& var = expect(TT::IDENT, "identifier");
    const Token* var2 = nullptr;
    if (match(TT::COMMA)) var2 = &expect(TT::IDENT, "identifier");
    expect(TT::KW_IN, "in");
    ExprPtr first = parse_coalesce(false);

    if (peek().type == TT::KW_DO || at_line_end()) {  // over a collection
        match(TT::KW_DO);
        BlockPtr body = parse_body_to_end();
        return make_foreach(var, var2, first, body, L);
    }
    if (!match(TT::KW_TO) && !match(TT::TILDE)) {
        throw ParseError("expected 'to', '~', or 'do'", peek().line);
    }
    // A numeric range; a second loop name is accepted here and not kept.
    ExprPtr last = parse_coalesce(false);
    ExprPtr step;
    if (peek().type == TT::IDENT && peek().text == "step") {  // a word only in this place
        advance();
        step = parse_coalesce(false);
    }
    match(TT::KW_DO);
    BlockPtr body = parse_body_to_end();
    return make_for(var, first, last, step, body, L);
}

std::unique_ptr<Stmt> Parser::parse_try() {
    const int32_t L = peek().line;
    expect(TT::KW_TRY, "try");
    eat_newline();
    BlockPtr try_block = parse_block();
    expect(TT::KW_CATCH, "catch");
    const Token& catch_var = expect(TT::IDENT, "identifier");  // required
    eat_newline();
    BlockPtr catch_block = parse_block();
    BlockPtr finally_block;
    if (match(TT::KW_FINALLY)) {
        expect(TT::KW_DO, "do");
        eat_newline();
        finally_block = parse_block();
    }
    expect(TT::KW_END, "end");
    eat_newline();
    return std::make_unique<TryStmt>(std::move(try_block), catch_var.text, std::move(catch_block),
                                     std::move(finally_block), L);
}

// match <subject> / when <value|_> [then] ... / end
std::unique_ptr<Stmt> Parser::parse_match() {
    const int32_t L = peek().line;
    expect(TT::KW_MATCH, "match");
    ExprPtr subject = parse_coalesce(false);
    eat_newline();
    skip_newlines();
    auto node = std::make_unique<MatchStmt>(std::move(subject), L);
    for (;;) {
        const TT t = peek().type;
        if (t == TT::KW_END || t == TT::END_OF_FILE) {
            expect(TT::KW_END, "end");  // nothing after it is consumed
            return node;
        }
        parse_match_arm(*node);
    }
}

void Parser::parse_match_arm(MatchStmt& node) {
    expect(TT::KW_WHEN, "when");
    MatchArm arm;
    if (peek().type == TT::IDENT && peek().text == "_") {
        advance();
        arm.is_wildcard = true;
    } else {
        arm.pattern = parse_coalesce(false);
    }
    const TT after_then = peek(1).type;
    if (peek().type == TT::KW_THEN && after_then != TT::NEWLINE && after_then != TT::END_OF_FILE) {
        advance();
        const int32_t line = peek().line;
        arm.body = single_statement_block(parse_stmt_body(line), line);
    } else {
        match(TT::KW_THEN);  // optional before a block body
        eat_newline();
        arm.body = parse_block();  // stops at the next `when` or `end`
    }
    skip_newlines();
    add_arm(node, arm);
}

// when <subject> do / is v then ... / in a to b then ... / else then ... / end
std::unique_ptr<Stmt> Parser::parse_when() {
    const int32_t L = peek().line;
    expect(TT::KW_WHEN, "when");
    ExprPtr subject = parse_coalesce(false);
    expect(TT::KW_DO, "do");
    eat_newline();
    skip_newlines();
    auto node = std::make_unique<MatchStmt>(std::move(subject), L);
    for (;;) {
        const TT t = peek().type;
        if (t == TT::KW_END || t == TT::END_OF_FILE) {
            expect(TT::KW_END, "end");
            eat_newline();
            return node;
        }
        parse_when_arm(*node);
    }
}

void Parser::parse_when_arm(MatchStmt& node) {
    MatchArm arm;
    if (match(TT::KW_IS)) {
        arm.pattern = parse_coalesce(false);
    } else if (match(TT::KW_IN)) {
        arm.is_range = true;
        arm.pattern = parse_coalesce(false);
        if (!match(TT::KW_TO) && !match(TT::TILDE)) {
            throw ParseError("'to' or '~' expected in when range arm", peek().line);
        }
        arm.range_end = parse_coalesce(false);
    } else if (match(TT::KW_ELSE)) {
        arm.is_wildcard = true;
    } else {
        throw ParseError("when arm에는 'is', 'in', 'else'가 필요합니다", peek().line);
    }
    expect(TT::KW_THEN, "then");
    if (at_line_end()) {
        // Statements up to the next arm; none of them may begin with is/in/else.
        eat_newline();
        arm.body = std::make_unique<ZevoBlock>(peek().line);
        skip_newlines();
        for (;;) {
            const TT t = peek().type;
            if (t == TT::END_OF_FILE || t == TT::KW_END || t == TT::KW_IS || t == TT::KW_IN ||
                t == TT::KW_ELSE) {
                break;
            }
            append_statement(*arm.body, parse_stmt_body(peek().line));
            skip_newlines();
        }
    } else {
        const int32_t line = peek().line;
        arm.body = single_statement_block(parse_stmt_body(line), line);
    }
    skip_newlines();
    add_arm(node, arm);
}

std::unique_ptr<Stmt> Parser::parse_global_decl() {
    const int32_t L = peek().line;
    expect(TT::KW_GLOBAL, "global");
    std::vector<std::string> names;
    while (!at_line_end()) {
        names.push_back(expect(TT::IDENT, "identifier").text);
        if (!match(TT::COMMA)) break;  // a trailing comma is accepted
    }
    if (names.empty()) throw ParseError("global requires at least one identifier", L);
    eat_newline();
    return std::make_unique<GlobalDeclStmt>(std::move(names), L);
}
