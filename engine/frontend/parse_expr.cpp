// The expression grammar, one function per precedence level (loosest first):
// ??, or and ?:, and, not and comparisons, |, ^, &, shifts, + -, * / %,
// prefix - ~, then primaries with their postfix chains.
//
// Every function leaves in height_ the nesting of the node it returns: how
// deep the later passes recurse through it. A left-associative chain
// (a + b + c ...) counts as one level, however long: every pass walks the
// left spine of binary operations with a loop and recurses only into the
// operands hanging off it.
//
// The functions on the recursive path keep their frames small (node
// building, error texts and rarely used forms live in out-of-line helpers),
// because a thousand nesting levels must fit on the machine stack even in
// the sanitizer build.
#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "frontend/parser.h"

namespace {

// Keywords are the types 3..40 except the interpolated string (34).
inline bool is_keyword(TT t) {
    const auto n = static_cast<int32_t>(t);
    return n >= 3 && n <= 40 && t != TT::INTERP_STRING;
}

inline bool is_comparison(TT t) {
    return t == TT::EQ || t == TT::NE || t == TT::GT || t == TT::LT || t == TT::GE || t == TT::LE ||
           t == TT::KW_IN;
}

// After from_chars reports out of range: whether the written value is below 1
// in magnitude (an underflow, which reads as 0) rather than above the largest
// double. Accepts digits with an optional '.', and an optional exponent.
bool magnitude_below_one(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    long long exp10 = 0;
    bool seen_nonzero = false;
    bool after_point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.') {
            after_point = true;
        } else if (c >= '0' && c <= '9') {
            if (!after_point) {
                if (seen_nonzero || c != '0') {
                    if (seen_nonzero) ++exp10;
                    seen_nonzero = true;
                }
            } else if (!seen_nonzero) {
                --exp10;
                if (c != '0') seen_nonzero = true;
            }
        } else {
            break;  // exponent part
        }
    }
    if (!seen_nonzero) return true;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
        long long e = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (e < 1000000000LL) e = e * 10 + (s[i] - '0');
        }
        exp10 += neg ? -e : e;
    }
    return exp10 < 0;
}

// Binary precedence levels handled by parse_binary; 0 for anything else.
inline int binary_level(TT t) {
    switch (t) {
        case TT::PIPE: return 1;
        case TT::CARET: return 2;
        case TT::AMP: return 3;
        case TT::SHL:
        case TT::SHR: return 4;
        case TT::PLUS:
        case TT::MINUS: return 5;
        case TT::STAR:
        case TT::SLASH:
        case TT::PERCENT: return 6;
        default: return 0;
    }
}

// left = BinOp(op, left, right); out of line so that the string and node
// temporaries do not sit in the recursive frames.
[[gnu::noinline]] void wrap_binary(ExprPtr& left, const std::string& op, ExprPtr& right,
                                   int32_t line) {
    left = std::make_unique<BinOp>(op, std::move(left), std::move(right), line);
}

[[gnu::noinline]] void wrap_unary(ExprPtr& operand, const std::string& op, int32_t line) {
    operand = std::make_unique<UnaryOp>(op, std::move(operand), line);
}

// Node builders for the forms whose parse recurses.
[[gnu::noinline]] ExprPtr make_call(const std::string& name, ExprList& args, int32_t line) {
    return std::make_unique<CallExpr>(name, std::move(args), line);
}

[[gnu::noinline]] ExprPtr make_ident(const std::string& name, int32_t line) {
    return std::make_unique<Ident>(name, line);
}

[[gnu::noinline]] ExprPtr make_new(std::string& cls, ExprList& args, int32_t line) {
    return std::make_unique<NewExpr>(std::move(cls), std::move(args), line);
}

[[gnu::noinline]] ExprPtr make_super(std::string& method, ExprList& args, int32_t line) {
    return std::make_unique<SuperCallExpr>(std::move(method), std::move(args), line);
}

[[gnu::noinline]] void wrap_ternary(ExprPtr& cond, ExprPtr& then_expr, ExprPtr& else_expr,
                                    int32_t line) {
    cond = std::make_unique<TernaryExpr>(std::move(cond), std::move(then_expr),
                                         std::move(else_expr), line);
}

[[gnu::noinline]] void wrap_member(ExprPtr& base, const std::string& name, bool optional,
                                   int32_t line) {
    base = std::make_unique<DotAccess>(std::move(base), name, optional, line);
}

[[gnu::noinline]] void wrap_method_call(ExprPtr& base, const std::string& name, ExprList& args,
                                        bool optional, int32_t line) {
    base = std::make_unique<MethodCallExpr>(std::move(base), name, std::move(args), optional, line);
}

[[gnu::noinline]] void wrap_index(ExprPtr& base, ExprPtr& key, int32_t line) {
    base = std::make_unique<IndexExpr>(std::move(base), std::move(key), line);
}

// Appends a key (a repeated key is listed again) and keeps its last value.
[[gnu::noinline]] void dict_put(DictLit& dict, const std::string& key, ExprPtr& value) {
    dict.keys.push_back(key);
    dict.entries[key] = std::move(value);
}

[[gnu::noinline]] void wrap_lambda_body(FuncExpr& fn, ExprPtr& value, int32_t line) {
    fn.body = std::make_unique<ZevoBlock>(line);
    fn.body->statements.push_back(std::make_unique<ReturnStmt>(std::move(value), line));
}

[[gnu::noinline]] void name_tool_spec(DictLit& spec, const std::string& name, int32_t line) {
    if (spec.entries.count("name") != 0) {
        throw ParseError("tool <name> { ... } already supplies a name field", line);
    }
    spec.keys.insert(spec.keys.begin(), "name");
    spec.entries["name"] = std::make_unique<StrLit>(name, line);
}

[[gnu::noinline, noreturn]] void throw_bad_dict_key(const Token& tok) {
    throw ParseError("dict key must be a string or identifier", tok.line);
}

[[gnu::noinline, noreturn]] void throw_no_expression(const Token& tok) {
    throw ParseError("expected expression but got '" + tok.text + "'", tok.line);
}

[[gnu::noinline, noreturn]] void throw_unexpected(const Token& tok) {
    throw ParseError("unexpected token '" + tok.text + "'", tok.line);
}

}  // namespace

double Parser::number_value(const Token& tok) {
    const char* first = tok.text.data();
    const char* last = first + tok.text.size();
    double value = 0.0;
    const auto r = std::from_chars(first, last, value);
    if (r.ptr == last && r.ec == std::errc()) return value;
    if (r.ptr == last && r.ec == std::errc::result_out_of_range) {
        if (magnitude_below_one(tok.text)) return 0.0;
        throw ParseError("number literal out of range", tok.line);
    }
    throw ParseError("invalid number literal '" + tok.text + "'", tok.line);
}

// ------------------------------------------------------------ operators

std::unique_ptr<Expr> Parser::parse_coalesce(bool stop_at_bar) {
    NestGuard guard(*this);
    ExprPtr left = parse_ternary(stop_at_bar);
    if (peek().type != TT::QQ) return left;
    const int left_height = height_;
    const Token& op = advance();
    ExprPtr right = parse_coalesce(stop_at_bar);  // right-associative
    const int h = 1 + std::max(left_height, height_);
    note_height(h);
    height_ = h;
    wrap_binary(left, op.text, right, op.line);
    return left;
}

std::unique_ptr<Expr> Parser::parse_ternary(bool stop_at_bar) {
    ExprPtr left = parse_and(stop_at_bar);
    ChainHeight chain(height_);
    while (peek().type == TT::KW_OR) {
        const Token& op = advance();
        ExprPtr right = parse_and(stop_at_bar);
        note_height(chain.add(height_));
        wrap_binary(left, op.text, right, op.line);
    }
    int h = chain.height();
    height_ = h;
    if (peek().type != TT::QUESTION) return left;

    const int32_t line = advance().line;
    ExprPtr then_expr = parse_coalesce(stop_at_bar);
    h = std::max(h, height_);
    expect(TT::COLON, ":");
    ExprPtr else_expr;
    {
        NestGuard guard(*this);  // `c ? a : d ? b : e` nests to the right
        else_expr = parse_ternary(stop_at_bar);
    }
    h = 1 + std::max(h, height_);
    note_height(h);
    height_ = h;
    wrap_ternary(left, then_expr, else_expr, line);
    return left;
}

std::unique_ptr<Expr> Parser::parse_and(bool stop_at_bar) {
    ExprPtr left = parse_not(stop_at_bar);
    ChainHeight chain(height_);
    while (peek().type == TT::KW_AND) {
        const Token& op = advance();
        ExprPtr right = parse_not(stop_at_bar);
        note_height(chain.add(height_));
        wrap_binary(left, op.text, right, op.line);
    }
    height_ = chain.height();
    return left;
}

std::unique_ptr<Expr> Parser::parse_not(bool stop_at_bar) {
    if (peek().type == TT::KW_NOT) {
        const Token& op = advance();
        ExprPtr operand;
        {
            NestGuard guard(*this);
            operand = parse_not(stop_at_bar);
        }
        const int h = height_ + 1;
        note_height(h);
        height_ = h;
        wrap_unary(operand, op.text, op.line);
        return operand;
    }
    ExprPtr left = parse_bitor(stop_at_bar);
    if (!is_comparison(peek().type)) return left;
    const int left_height = height_;
    const Token& op = advance();
    ExprPtr right = parse_bitor(stop_at_bar);  // comparisons do not chain
    const int h = 1 + std::max(left_height, height_);
    note_height(h);
    height_ = h;
    wrap_binary(left, op.text, right, op.line);
    return left;
}

// A lambda parameter's default stops at '|', which closes the list.
std::unique_ptr<Expr> Parser::parse_bitor(bool stop_at_bar) { return parse_binary(stop_at_bar ? 2 : 1); }

std::unique_ptr<Expr> Parser::parse_binary(int min_level) {
    ExprPtr left = parse_unary();
    ChainHeight chain(height_);
    for (;;) {
        const int level = binary_level(peek().type);
        if (level == 0 || level < min_level) break;
        const Token& op = advance();
        ExprPtr right = parse_binary(level + 1);  // left-associative within a level
        note_height(chain.add(height_));
        wrap_binary(left, op.text, right, op.line);
    }
    height_ = chain.height();
    return left;
}

std::unique_ptr<Expr> Parser::parse_unary() {
    const TT t = peek().type;
    if (t != TT::MINUS && t != TT::TILDE) return parse_primary();
    const Token& op = advance();
    ExprPtr operand;
    {
        NestGuard guard(*this);
        operand = parse_unary();
    }
    const int h = height_ + 1;
    note_height(h);
    height_ = h;
    wrap_unary(operand, op.text, op.line);
    return operand;
}

// ---------------------------------------------------------------- primaries

ExprList Parser::parse_items(TT close, const char* what, int& max_height) {
    ExprList items;
    int h = 0;
    for (;;) {
        const TT t = peek().type;
        if (t == close || t == TT::END_OF_FILE) break;
        items.push_back(parse_coalesce(false));
        h = std::max(h, height_);
        if (!match(TT::COMMA)) break;
    }
    expect(close, what);
    max_height = h;
    return items;
}

std::unique_ptr<Expr> Parser::parse_primary() {
    const int32_t line = peek().line;
    ExprPtr node;
    switch (peek().type) {
        case TT::NUMBER:
        case TT::STRING:
        case TT::INTERP_STRING:
        case TT::KW_TRUE:
        case TT::KW_FALSE:
        case TT::KW_NIL: node = parse_literal(); break;
        case TT::IDENT: return parse_name(line);
        case TT::KW_NEW: node = parse_new(line); break;
        case TT::LBRACE: node = parse_dict_literal(line); break;
        case TT::LBRACKET: node = parse_array(line); break;
        case TT::KW_SUPER: node = parse_super_expr(line); break;
        case TT::PIPE: return parse_lambda(line);
        case TT::KW_FUNC: return parse_func_expr(line);
        case TT::LPAREN: node = parse_paren(); break;
        default: throw_no_expression(peek());
    }
    note_height(height_);
    return parse_postfix(std::move(node), line);
}

std::unique_ptr<Expr> Parser::parse_literal() {
    const Token& tok = advance();
    height_ = 1;
    switch (tok.type) {
        case TT::NUMBER: return std::make_unique<NumLit>(number_value(tok), tok.line);
        case TT::KW_TRUE: return std::make_unique<BoolLit>(true, tok.line);
        case TT::KW_FALSE: return std::make_unique<BoolLit>(false, tok.line);
        case TT::KW_NIL: return std::make_unique<NilLit>(tok.line);
        // An interpolated string keeps its braces; the compiler resolves them.
        default: return std::make_unique<StrLit>(tok.text, tok.line);
    }
}

std::unique_ptr<Expr> Parser::parse_paren() {
    advance();  // '('
    ExprPtr inner = parse_coalesce(false);
    expect(TT::RPAREN, ")");
    return inner;  // no node of its own: height_ stays the inner one's
}

std::unique_ptr<Expr> Parser::parse_array(int32_t line) {
    advance();  // '['
    int h = 0;
    ExprList items = parse_items(TT::RBRACKET, "]", h);
    height_ = h + 1;
    return std::make_unique<ArrayLit>(std::move(items), line);
}

std::unique_ptr<Expr> Parser::parse_new(int32_t line) {
    advance();  // new
    std::string cls = expect(TT::IDENT, "identifier").text;
    ExprList args;
    int h = 0;
    if (match(TT::LPAREN)) args = parse_items(TT::RPAREN, ")", h);
    height_ = h + 1;
    return make_new(cls, args, line);
}

std::unique_ptr<Expr> Parser::parse_super_expr(int32_t line) {
    advance();  // super
    expect(TT::DOT, ".");
    std::string method = expect(TT::IDENT, "identifier").text;
    ExprList args;
    int h = 0;
    if (match(TT::LPAREN)) args = parse_items(TT::RPAREN, ")", h);
    height_ = h + 1;
    return make_super(method, args, line);
}

std::unique_ptr<Expr> Parser::parse_name(int32_t line) {
    if (peek().text == "tool") {
        const TT t = peek(1).type;
        if (t == TT::LBRACE || ((t == TT::IDENT || t == TT::STRING) && peek(2).type == TT::LBRACE)) {
            return parse_tool(line);
        }
    }
    const Token& name = advance();
    ExprPtr node;
    int h = 0;
    if (match(TT::LPAREN)) {
        ExprList args = parse_items(TT::RPAREN, ")", h);
        node = make_call(name.text, args, line);
    } else {
        node = make_ident(name.text, line);
    }
    height_ = h + 1;
    note_height(height_);
    return parse_postfix(std::move(node), line);
}

// `tool name {spec}` and `tool {spec}`: a call of the builtin "tool_call".
std::unique_ptr<Expr> Parser::parse_tool(int32_t line) {
    advance();  // tool
    if (peek().type == TT::LBRACE) return make_tool_call_from_spec(parse_dict_literal(line), line);
    const Token& tool_name = advance();
    auto spec = parse_dict_literal(line);
    name_tool_spec(*spec, tool_name.text, line);
    return make_tool_call_from_spec(std::move(spec), line);
}

std::unique_ptr<Expr> Parser::make_tool_call_from_spec(std::unique_ptr<DictLit> spec,
                                                       int32_t line) {
    ExprList args;
    args.push_back(std::move(spec));
    auto call = std::make_unique<CallExpr>("tool_call", std::move(args), line);
    const int h = height_ + 1;
    note_height(h);
    height_ = h;
    return parse_postfix(std::move(call), line);
}

// Parameters up to `close` (not consumed): names with optional defaults.
void Parser::parse_lambda_params(FuncExpr& fn, TT close, bool stop_at_bar, int& max_height) {
    int h = 0;
    for (;;) {
        const TT t = peek().type;
        if (t == close || t == TT::END_OF_FILE) break;
        fn.params.push_back(expect(TT::IDENT, "identifier").text);
        ExprPtr def;
        if (match(TT::KW_IS)) {
            def = parse_coalesce(stop_at_bar);
            h = std::max(h, height_);
        }
        fn.defaults.push_back(std::move(def));
        if (!match(TT::COMMA)) break;
    }
    max_height = h;
}

std::unique_ptr<Expr> Parser::parse_lambda(int32_t line) {
    advance();  // '|'
    auto fn = std::make_unique<FuncExpr>(line);
    int h = 0;
    // A default stops at '|', the end of the list, instead of reading bit-or.
    if (peek().type != TT::PIPE) parse_lambda_params(*fn, TT::PIPE, true, h);
    expect(TT::PIPE, "|");
    const int32_t body_line = peek().line;
    ExprPtr value = parse_coalesce(false);
    wrap_lambda_body(*fn, value, body_line);
    // FuncExpr -> ZevoBlock -> ReturnStmt -> value.
    h = 1 + std::max(h, height_ + 2);
    note_height(h);
    height_ = h;
    return parse_postfix(std::move(fn), line);
}

std::unique_ptr<Expr> Parser::parse_func_expr(int32_t line) {
    advance();  // func
    auto fn = std::make_unique<FuncExpr>(line);
    expect(TT::LPAREN, "(");
    int h = 0;
    parse_lambda_params(*fn, TT::RPAREN, false, h);
    expect(TT::RPAREN, ")");
    expect(TT::KW_DO, "do");
    match(TT::NEWLINE);  // allows `func(x) do return x end` on one line
    // The body's statements were bounded where they stand; measure how deep
    // they went so that wrapping this function in a longer chain counts them.
    const int saved_reach = reach_;
    reach_ = depth_;
    fn->body = parse_block();
    const int body_height = reach_ - depth_ + 1;
    reach_ = std::max(saved_reach, reach_);
    expect(TT::KW_END, "end");
    h = 1 + std::max(h, body_height);
    note_height(h);
    height_ = h;
    return parse_postfix(std::move(fn), line);
}

std::unique_ptr<Expr> Parser::parse_postfix(std::unique_ptr<Expr> base, int32_t line) {
    int h = height_;
    for (;;) {
        const TT t = peek().type;
        if (t == TT::DOT || t == TT::QDOT) {
            advance();
            parse_member(base, t == TT::QDOT, line, h);
        } else if (t == TT::LBRACKET) {
            advance();
            ExprPtr key = parse_coalesce(false);
            h = 1 + std::max(h, height_);
            expect(TT::RBRACKET, "]");
            note_height(h);
            wrap_index(base, key, line);
        } else {
            break;
        }
    }
    height_ = h;
    return base;
}

// After '.' or '?.': a member name (an identifier or any keyword but
// "global"), then a method call when '(' follows.
void Parser::parse_member(std::unique_ptr<Expr>& base, bool optional, int32_t line, int& height) {
    const Token& member = peek();
    if (!(member.type == TT::IDENT || (is_keyword(member.type) && member.type != TT::KW_GLOBAL))) {
        throw_unexpected(member);
    }
    advance();
    if (match(TT::LPAREN)) {
        int args_height = 0;
        ExprList args = parse_items(TT::RPAREN, ")", args_height);
        height = 1 + std::max(height, args_height);
        note_height(height);
        wrap_method_call(base, member.text, args, optional, line);
    } else {
        ++height;
        note_height(height);
        wrap_member(base, member.text, optional, line);
    }
}

std::unique_ptr<DictLit> Parser::parse_dict_literal(int32_t line) {
    expect(TT::LBRACE, "{");
    auto dict = std::make_unique<DictLit>(line);
    int h = 0;
    for (;;) {
        const Token& key = peek();
        if (key.type == TT::RBRACE || key.type == TT::END_OF_FILE) break;
        if (key.type != TT::STRING && key.type != TT::IDENT) throw_bad_dict_key(key);
        advance();
        expect(TT::COLON, ":");
        ExprPtr value = parse_coalesce(false);
        h = std::max(h, height_);
        dict_put(*dict, key.text, value);
        if (!match(TT::COMMA)) break;
    }
    expect(TT::RBRACE, "}");
    height_ = h + 1;
    note_height(height_);
    return dict;
}
