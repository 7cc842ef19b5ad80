// Parser core: cursor, statement terminator, blocks, the statement dispatcher
// with the short statements it builds itself, errors and recovery.
#include <algorithm>
#include <utility>

#include "frontend/lexer.h"
#include "frontend/parser.h"
#include "frontend/suggest.h"

namespace {

// Candidates of every did-you-mean hint for statements and expected tokens:
// the keywords in keyword-table order, then six builtin names. The order
// decides ties.
const std::vector<std::string>& statement_words() {
    // Built on the first call and shared by every later one, so callers get a reference that stays
    // valid for the whole run.
    static const std::vector<std::string> STATEMENT_WORDS = {
        "is",     "if",     "then",  "else",   "end",      "while",   "do",    "func",
        "repeat", "break",  "return", "and",   "or",       "not",     "true",  "false",
        "nil",    "use",    "continue", "for", "in",       "to",      "try",   "catch",
        "throw",  "class",  "new",   "extends", "super",   "elif",    "finally", "match",
        "when",   "enum",   "struct", "import", "global",  "print",   "print_n", "input",
        "exit",   "clock",  "type",
    };
    return STATEMENT_WORDS;
}

// These tokens are only looked at here and never consumed: the construct that opened the block has
// to take them. `when` is left out on purpose of this set; parse_block adds it for itself.
inline bool closes_statement(TT t) {
    return t == TT::END_OF_FILE || t == TT::KW_END || t == TT::KW_ELSE || t == TT::KW_ELIF ||
           t == TT::KW_CATCH || t == TT::KW_FINALLY;
}

}  // namespace

// The line and token are kept beside the finished text so that collect_errors can copy them into a
// record without taking what() apart.
ParseError::ParseError(const std::string& message, int32_t line_, const std::string& token_)
    : std::runtime_error(syntax_error_text("[Zevo Parse Error]", message, line_, token_)), line(line_), token(token_) {}

// ------------------------------------------------------------------ nesting

Parser::NestGuard::NestGuard(Parser& p) : p_(p) {
    // The test comes before the increment because a constructor that throws gets no destructor
    // call, and a raised depth_ would then never be lowered. With depth_ at 999 the guard succeeds
    // and makes it 1000; the next one throws.
    if (p_.depth_ >= kMaxNesting) p_.nesting_too_deep();
    ++p_.depth_;
    // The destructor lowers depth_ but not reach_, so the deepest level is still known after the
    // nested construct has returned.
    if (p_.depth_ > p_.reach_) p_.reach_ = p_.depth_;
}

void Parser::nesting_too_deep() const {
    throw ParseError("expression nesting too deep", peek().line);
}

// Turns a height relative to the current construct into an absolute level. At depth_ 990 a subtree
// of height 10 reaches 1000 and passes, while height 11 throws.
void Parser::note_height(int h) { note_reach(depth_ + h); }

void Parser::note_reach(int absolute_level) {
    if (absolute_level > kMaxNesting) nesting_too_deep();
    if (absolute_level > reach_) reach_ = absolute_level;
}

void Parser::reset_nesting() {
    depth_ = 0;
    height_ = 0;
    reach_ = 0;
}

// ------------------------------------------------------------------- cursor

const Token& Parser::peek(std::size_t offset) const {
    // Static, because peek returns a reference that must outlive the call. It lets callers look
    // ahead by any small offset without checking the vector's size first.
    static const Token END_SENTINEL{TT::END_OF_FILE, std::string(), 0, 1};
    const std::size_t i = pos + offset;
    if (i < tokens.size()) return tokens[i];
    return END_SENTINEL;
}

const Token& Parser::advance() {
    const Token& t = peek();
    // Staying on END_OF_FILE means repeated calls keep returning it, so a loop that advances must
    // test for that type itself or it never ends. The returned reference points into `tokens` and
    // holds only while that vector is unchanged.
    if (t.type != TT::END_OF_FILE) ++pos;
    return t;
}

bool Parser::match(TT type) {
    if (peek().type != type) return false;
    advance();
    return true;
}

const Token& Parser::expect(TT type, const char* what) {
    const Token& t = peek();
    // On a mismatch nothing is consumed, so the cursor still stands on the offending token when
    // the error is thrown.
    if (t.type == type) return advance();
    std::string msg = "expected '";
    msg += what;
    msg += "' but got '";
    msg += t.type_str();
    msg += "'";
    // A misspelt keyword arrives as an identifier, so only identifiers are worth a hint. The
    // candidates include builtin names, which may equal the word itself; such a hint is dropped.
    if (t.type == TT::IDENT) {
        std::string hint = zevo_suggest(t.text, statement_words());
        if (!hint.empty() && hint != t.text) {
            msg += "\n  did you mean '";
            msg += hint;
            msg += "'?";
        }
    }
    throw ParseError(msg, t.line, t.text);
}

void Parser::eat_newline() {
    const TT t = peek().type;
    // The closing token stays in place for the enclosing construct, which is what allows a body
    // and its `end` to share a line.
    if (closes_statement(t)) return;
    if (t == TT::NEWLINE) {
        advance();
        return;
    }
    // Reached when something else follows a complete statement, such as a second statement on the
    // same line.
    throw ParseError("syntax error", peek().line);
}

void Parser::skip_newlines() {
    while (peek().type == TT::NEWLINE) advance();
}

bool Parser::at_line_end() const {
    const TT t = peek().type;
    return t == TT::NEWLINE || t == TT::END_OF_FILE;
}

void Parser::synchronize_after_error() {
    for (;;) {
        // The type is copied before advancing because the decision below is about the token just
        // consumed, not the one after it.
        const TT t = peek().type;
        if (t == TT::END_OF_FILE) return;
        advance();
        if (t == TT::NEWLINE) {
            skip_newlines();
            return;
        }
    }
}

// ------------------------------------------------------------ whole program

std::unique_ptr<ZevoBlock> Parser::parse_source(const std::string& source) {
    Lexer lexer;
    // If tokenize throws, the assignment never happens and the previous tokens remain. The resets
    // below let the same Parser be used for another source.
    tokens = lexer.tokenize(source);
    pos = 0;
    reset_nesting();
    skip_newlines();
    auto root = std::make_unique<ZevoBlock>(0);
    // Only END_OF_FILE ends this loop. Unlike in parse_block, a stray `end` or `else` goes to the
    // dispatcher, which rejects it.
    while (peek().type != TT::END_OF_FILE) {
        skip_newlines();
        root->statements.push_back(parse_stmt_body(peek().line));
        // Without this skip, blank lines at the end of the source would let the loop run once more
        // and fail on the END_OF_FILE token.
        skip_newlines();
    }
    return root;
}

std::vector<ParseErrorRecord> Parser::collect_errors(std::size_t limit) {
    std::vector<ParseErrorRecord> errors;
    pos = 0;
    reset_nesting();
    skip_newlines();
    // The limit is tested before each statement, so a limit of 0 returns an empty list without
    // parsing anything.
    while (peek().type != TT::END_OF_FILE && errors.size() < limit) {
        const std::size_t start = pos;
        skip_newlines();
        try {
            parse_stmt_body(peek().line);  // the statement itself is not kept
        } catch (const ParseError& e) {
            errors.push_back(ParseErrorRecord{e.line, e.what(), e.token, false});
            // Unwinding lets each NestGuard take back its own level, but height_ and reach_ would
            // keep the failed statement's values and distort the next one.
            reset_nesting();
            // Always move forward, even when the error was at the first token.
            if (pos == start && peek().type != TT::END_OF_FILE) advance();
            synchronize_after_error();
        }
        skip_newlines();
    }
    return errors;
}

std::vector<ParseErrorRecord> collect_syntax_errors(const std::string& source, bool allow_legacy,
                                                    std::size_t limit) {
    Parser parser;
    parser.allow_legacy = allow_legacy;
    // Only lexing needs the try: collect_errors catches the ParseErrors of its statements itself.
    try {
        Lexer lexer;
        parser.tokens = lexer.tokenize(source);
    } catch (const LexError& e) {
        return {ParseErrorRecord{e.line, e.what(), e.token, true, e.column}};
    }
    return parser.collect_errors(limit);
}

// ------------------------------------------------------------------- blocks

std::unique_ptr<ZevoBlock> Parser::parse_block() {
    auto block = std::make_unique<ZevoBlock>(peek().line);
    skip_newlines();
    for (;;) {
        const TT t = peek().type;
        // Stopping at `when` ends one arm's body where the next arm starts. The closing token is
        // not consumed and END_OF_FILE also ends the block quietly, so the caller has to check
        // which token it got.
        if (closes_statement(t) || t == TT::KW_WHEN) break;
        skip_newlines();
        block->statements.push_back(parse_stmt_body(peek().line));
        skip_newlines();
    }
    return block;
}

// --------------------------------------------------------------- statements

// The dispatcher is on the recursive path of every nested block, so it only
// dispatches; the short statements are built out of line.
std::unique_ptr<Stmt> Parser::parse_stmt_body(int32_t line) {
    // The guard lives until the whole statement is parsed, so bodies nested inside it count as
    // deeper levels.
    NestGuard guard(*this);
    switch (peek().type) {
        case TT::IDENT: return parse_ident_stmt(line);
        case TT::KW_IF: return parse_if();
        case TT::KW_WHILE: return parse_while();
        case TT::KW_REPEAT: return parse_repeat();
        case TT::KW_FOR: return parse_for();
        case TT::KW_TRY: return parse_try();
        case TT::KW_MATCH: return parse_match();
        case TT::KW_WHEN: return parse_when();
        case TT::KW_GLOBAL: return parse_global_decl();
        case TT::KW_FUNC: return parse_func();
        case TT::KW_CLASS: return parse_class();
        case TT::KW_ENUM: return parse_enum();
        case TT::KW_STRUCT: return parse_struct();
        case TT::KW_BREAK:
        case TT::KW_CONTINUE:
        case TT::KW_RETURN:
        case TT::KW_THROW:
        case TT::KW_USE: return parse_short_stmt(line);
        case TT::KW_IMPORT: return parse_import();
        case TT::KW_SUPER: return parse_super_stmt(line);
        // Only these tokens may begin an expression statement.
        case TT::NUMBER:
        case TT::STRING:
        case TT::KW_NOT:
        case TT::KW_TRUE:
        case TT::KW_FALSE:
        case TT::MINUS:
        case TT::LPAREN:
        case TT::LBRACKET: return parse_expr_stmt(line);
        // No return is needed after this call because unknown_statement is [[noreturn]].
        default: unknown_statement(line);
    }
}

std::unique_ptr<Stmt> Parser::parse_short_stmt(int32_t line) {
    const TT t = advance().type;
    switch (t) {
        case TT::KW_BREAK: eat_newline(); return std::make_unique<BreakStmt>(line);
        case TT::KW_CONTINUE: eat_newline(); return std::make_unique<ContinueStmt>(line);
        case TT::KW_RETURN: {
            // Left null when the line ends right after the keyword; code that reads a ReturnStmt
            // must allow for that.
            ExprPtr value;  // a bare return has none
            if (!at_line_end()) value = parse_coalesce(false);
            eat_newline();
            return std::make_unique<ReturnStmt>(std::move(value), line);
        }
        case TT::KW_THROW: {
            // There is no at_line_end test as for return: the expression is not optional.
            ExprPtr msg = parse_coalesce(false);
            eat_newline();
            return std::make_unique<ThrowStmt>(std::move(msg), line);
        }
        default: {  // use
            // The reference stays good across eat_newline, which moves the cursor but leaves
            // `tokens` alone.
            const Token& lib = expect(TT::IDENT, "identifier");
            eat_newline();
            return std::make_unique<UseStmt>(lib.text, line);
        }
    }
}

std::unique_ptr<Stmt> Parser::parse_expr_stmt(int32_t line) {
    ExprPtr e = parse_coalesce(false);
    eat_newline();
    return std::make_unique<ExprStmt>(std::move(e), line);
}

void Parser::unknown_statement(int32_t line) const {
    const std::string& text = peek().text;
    std::string hint = zevo_suggest(text, statement_words());
    if (!hint.empty() && hint != text) {
        throw ParseError("'" + text + "' is not a known statement keyword.\n  did you mean '" + hint +
                             "'?",
                         line, text);
    }
    // The word is already in the message, so no token is passed and the error's token part stays
    // empty.
    throw ParseError("statement parse failed: '" + text + "'", line);
}

std::unique_ptr<Stmt> Parser::parse_import() {
    const int32_t line = peek().line;
    expect(TT::KW_IMPORT, "import");
    const Token& path = advance();
    if (path.type != TT::STRING) throw ParseError("import requires a string path", line);
    eat_newline();
    return std::make_unique<ImportStmt>(path.text, line);
}

std::unique_ptr<Stmt> Parser::parse_super_stmt(int32_t line) {
    advance();  // super
    expect(TT::DOT, ".");
    std::string method = expect(TT::IDENT, "identifier").text;
    ExprList args;
    // The parentheses are optional: `super.init` and `super.init()` both give a call with no
    // arguments.
    if (match(TT::LPAREN)) {
        int h = 0;
        args = parse_items(TT::RPAREN, ")", h);
    }
    eat_newline();
    auto call = std::make_unique<SuperCallExpr>(std::move(method), std::move(args), line);
    return std::make_unique<ExprStmt>(std::move(call), line);
}
