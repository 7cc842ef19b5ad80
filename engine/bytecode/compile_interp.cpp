// String literals with brace groups: "n={n}!" becomes the pieces "n=", n
// and "!" joined by ADD (aux 1 marks an interpolation join).
#include <exception>

#include "bytecode/compiler_internal.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"

namespace {

struct Piece {
    bool is_expr;
    std::string text;
};

bool all_blank(const std::string& s) {
    for (char ch : s) {
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\v' && ch != '\f' && ch != '\r') {
            return false;
        }
    }
    return true;
}

std::vector<Piece> split_pieces(const std::string& text) {
    std::vector<Piece> pieces;
    std::string buf;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char ch = text[i];
        if (ch != '{') {
            buf.push_back(ch);
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == '{') {
            buf.push_back('{');
            i += 2;
            continue;
        }
        const std::size_t close = text.find('}', i + 1);
        if (close == std::string::npos) {
            buf.push_back('{');
            ++i;
            continue;
        }
        std::string inner = text.substr(i + 1, close - i - 1);
        i = close + 1;
        if (all_blank(inner)) {  // kept as written, braces included
            buf.push_back('{');
            buf += inner;
            buf.push_back('}');
            continue;
        }
        if (!buf.empty()) pieces.push_back(Piece{false, std::move(buf)});
        buf.clear();
        pieces.push_back(Piece{true, std::move(inner)});
    }
    if (!buf.empty()) pieces.push_back(Piece{false, std::move(buf)});
    return pieces;
}

// \" \' and \\ inside a group stand for the character itself.
std::string unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() &&
            (s[i + 1] == '"' || s[i + 1] == '\'' || s[i + 1] == '\\')) {
            out.push_back(s[++i]);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

void JitCompiler::compile_interpolated_string(const std::string& text, std::int32_t line,
                                              std::uint16_t d) {
    if (text.find('{') == std::string::npos) {
        load_string(d, text, line);
        return;
    }
    const std::vector<Piece> pieces = split_pieces(text);
    const std::uint16_t saved = env->top;
    const std::uint16_t t = pieces.size() > 1 ? env->alloc_reg() : d;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::uint16_t reg = i == 0 ? d : t;
        if (pieces[i].is_expr) compile_interp_piece(pieces[i].text, line, reg);
        else load_string(reg, pieces[i].text, line);
        if (i > 0) emit(JitOp::ADD, d, d, t, 1, -1, line);
    }
    set_top(saved);
}

// An expression group is lexed and parsed on its own. When that fails in
// any way the group is read as a variable of that name instead (an invalid
// name then fails at run time as undefined); whatever the failed attempt had
// emitted is taken back first, so no half-compiled code is left behind.
void JitCompiler::compile_interp_piece(const std::string& inner, std::int32_t line,
                                       std::uint16_t dst) {
    const std::string source = unescape(inner);
    const std::size_t code_mark = chunk.code.size();
    const std::size_t func_mark = chunk.functions.size();
    const std::uint16_t top_mark = env->top;
    const std::uint16_t max_mark = env->max;
    try {
        Parser parser;
        Lexer lexer;
        parser.tokens = lexer.tokenize(source);
        // The group sits on the literal's line: errors inside it say so.
        for (Token& tok : parser.tokens) tok.line += line - 1;
        parser.pos = 0;
        parser.skip_newlines();
        std::unique_ptr<Expr> e = parser.parse_coalesce(false);
        if (e) compile_expr(e.get(), dst);
        else emit(JitOp::LOAD_NIL, dst, 0, 0, 0, -1, line);
    } catch (const std::exception&) {
        chunk.code.resize(code_mark);
        chunk.functions.resize(func_mark);
        env->top = top_mark;
        env->max = max_mark;  // the registers only the removed code used
        emit_load_var(source, dst, line, false);
    }
}
