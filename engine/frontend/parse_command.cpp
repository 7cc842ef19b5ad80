// Legacy command statements: a command word followed by arguments without
// parentheses (`print "hi", x`, `cls`, `random 1 ~ 6 roll`, `grid_set x y # red`).
#include <algorithm>
#include <utility>

#include "frontend/parser.h"
#include "frontend/suggest.h"

namespace {

// Known command words; the order decides ties between equal suggestions.
const std::vector<std::string>& builtin_commands() {
    static const std::vector<std::string> BUILTINS = {
        "print",     "print_n",   "input",      "exit",       "clock",      "type",
        "sleep",     "wait",      "cls",        "silent",     "key_down",   "readkey",
        "readkey_timeout", "win_init", "win_clear", "win_rect", "win_circle", "win_line",
        "win_text",  "win_update", "win_poll",  "win_focus",  "win_close",  "mouse_pos",
        "mouse_down", "grid_init", "grid_clear", "grid_set",  "grid_draw",
    };
    return BUILTINS;
}

// Keywords suggested for a mistyped keyword written as a command.
const std::vector<std::string>& command_keywords() {
    static const std::vector<std::string> KWS = {
        "is", "if",     "then",   "else",   "end",   "while",  "do",   "func", "repeat",
        "break", "return", "use", "import", "global", "class", "struct", "enum", "try",
    };
    return KWS;
}

inline bool ends_arguments(TT t) {
    return t == TT::NEWLINE || t == TT::END_OF_FILE || t == TT::KW_ELSE;
}

// A bare character for grid_set: a one-byte name or one of these symbols.
inline bool is_grid_glyph(const Token& t) {
    switch (t.type) {
        case TT::IDENT: return t.text.size() == 1;
        case TT::AMP:
        case TT::PIPE:
        case TT::CARET:
        case TT::COLON:
        case TT::QUESTION:
        case TT::PLUS:
        case TT::MINUS:
        case TT::STAR:
        case TT::SLASH:
        case TT::PERCENT:
        case TT::GT:
        case TT::LT: return true;
        default: return false;
    }
}

// One bare token as a text argument.
[[gnu::noinline]] std::unique_ptr<Expr> word_arg(Parser& p) {
    const Token& t = p.advance();
    return std::make_unique<StrLit>(t.text, t.line);
}

}  // namespace

// The additive level without multiplication, so that two coordinates written
// side by side stay apart.
std::unique_ptr<Expr> Parser::parse_cmd_coord() {
    ExprPtr left = parse_unary();
    ChainHeight chain(height_);
    while (peek().type == TT::PLUS || peek().type == TT::MINUS) {
        const Token& op = advance();
        ExprPtr right = parse_unary();
        note_height(chain.add(height_));
        left = std::make_unique<BinOp>(op.text, std::move(left), std::move(right), op.line);
    }
    height_ = chain.height();
    return left;
}

namespace {

// A word that is not a command but resembles one (or a keyword) is refused
// with a suggestion; a word that resembles nothing is accepted.
[[gnu::noinline]] void check_command_word(const std::string& word, int32_t line) {
    const auto& builtins = builtin_commands();
    if (std::find(builtins.begin(), builtins.end(), word) != builtins.end()) return;
    std::string s = zevo_suggest(word, builtins);
    if (s.empty()) s = zevo_suggest(word, command_keywords());
    if (s.empty()) return;
    throw ParseError("'" + word + "' is not a known command.\n  did you mean '" + s + "'?", line, word);
}

[[gnu::noinline]] void add_arg(CmdStmt& cmd, ExprPtr arg) { cmd.args.push_back(std::move(arg)); }

}  // namespace

std::unique_ptr<Stmt> Parser::parse_cmd(const std::string& word, int32_t line) {
    check_command_word(word, line);
    auto cmd = std::make_unique<CmdStmt>(word, line);
    parse_cmd_args(*cmd);
    eat_newline();
    return cmd;
}

void Parser::parse_cmd_args(CmdStmt& cmd) {
    const std::string& word = cmd.cmd;
    if (word == "random") {
        // random low ~ high target
        add_arg(cmd, parse_coalesce(false));
        expect(TT::TILDE, "~");
        add_arg(cmd, parse_coalesce(false));
        add_arg(cmd, parse_coalesce(false));
    } else if (word == "silent") {
        // Every token of the line is a text argument.
        while (!ends_arguments(peek().type)) {
            if (match(TT::COMMA)) continue;
            add_arg(cmd, word_arg(*this));
        }
    } else if (word == "grid_set") {
        // x y glyph [colour]: the glyph may be written bare, while a longer
        // name in third place is a variable.
        add_arg(cmd, parse_cmd_coord());
        add_arg(cmd, parse_cmd_coord());
        add_arg(cmd, is_grid_glyph(peek()) ? word_arg(*this) : parse_coalesce(false));
        if (!ends_arguments(peek().type)) {
            add_arg(cmd, peek().type == TT::IDENT ? word_arg(*this) : parse_coalesce(false));
        }
    } else {
        // Commas are optional; repeated or leading commas are skipped.
        while (!ends_arguments(peek().type)) {
            if (match(TT::COMMA)) continue;
            add_arg(cmd, parse_coalesce(false));
        }
    }
}
