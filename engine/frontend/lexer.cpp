/*
 * Turns source text into a flat token vector that ends in END_OF_FILE, dropping blanks, comments
 * and empty lines. tokenize resets the cursor (src, pos, line) kept in the Lexer and picks a
 * branch by the next byte; read_string moves the same cursor, so it must be entered with pos on an
 * opening quote. Words are told from keywords by binary search in a constant table, which also
 * feeds the map for outside callers. The first byte or literal that cannot be read ends the work
 * with a LexError.
 */
#include "frontend/lexer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

namespace {

const char* const kUnclosedString = "문자열이 닫히지 않았습니다.";
const char* const kLoneBang = "'!' 단독 사용 불가. 부정은 'not' 을 사용하세요.";
const char* const kLoneEquals = "'=' 단독 사용 불가. 할당은 'is', 비교는 '==' 을 사용하세요.";
// Ends inside an open quote; tokenize appends the byte and the closing quote.
const char* const kUnsupportedChar = "지원하지 않는 문자: '";

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Identifier bytes: ASCII letters, '_' and every non-ASCII byte, so UTF-8
// words (Hangul included) lex as identifiers without validation.
inline bool is_ident_start(unsigned char c) {
    // The parameter is unsigned because a plain char may be signed, and then no byte would compare
    // >= 0x80.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
// Digits may continue a word but not start one: `2x` lexes as NUMBER `2`, then IDENT `x`.
inline bool is_ident_byte(unsigned char c) { return is_ident_start(c) || is_digit(c); }


struct Keyword {
    std::string_view word;
    TT type;
};

// The reserved words, sorted at compile time: lexing looks words up here,
// so a run builds no table of them.
constexpr auto kKeywords = [] {
    // The size must match the list: a smaller one does not compile, and a larger one leaves empty
    // words in the table.
    std::array<Keyword, 37> words = {{
        {"is", TT::KW_IS},         {"if", TT::KW_IF},         {"then", TT::KW_THEN},
        {"else", TT::KW_ELSE},     {"end", TT::KW_END},       {"while", TT::KW_WHILE},
        {"do", TT::KW_DO},         {"func", TT::KW_FUNC},     {"repeat", TT::KW_REPEAT},
        {"break", TT::KW_BREAK},   {"return", TT::KW_RETURN}, {"and", TT::KW_AND},
        {"or", TT::KW_OR},         {"not", TT::KW_NOT},       {"true", TT::KW_TRUE},
        {"false", TT::KW_FALSE},   {"nil", TT::KW_NIL},       {"use", TT::KW_USE},
        {"continue", TT::KW_CONTINUE}, {"for", TT::KW_FOR},   {"in", TT::KW_IN},
        {"to", TT::KW_TO},         {"try", TT::KW_TRY},       {"catch", TT::KW_CATCH},
        {"throw", TT::KW_THROW},   {"class", TT::KW_CLASS},   {"new", TT::KW_NEW},
        {"extends", TT::KW_EXTENDS}, {"super", TT::KW_SUPER}, {"elif", TT::KW_ELIF},
        {"finally", TT::KW_FINALLY}, {"match", TT::KW_MATCH}, {"when", TT::KW_WHEN},
        {"enum", TT::KW_ENUM},     {"struct", TT::KW_STRUCT}, {"import", TT::KW_IMPORT},
        {"global", TT::KW_GLOBAL},
    }};
    std::sort(words.begin(), words.end(), [](const Keyword& a, const Keyword& b) { return a.word < b.word; });
    return words;
}();

// lower_bound yields the first entry not less than the word, which for an unknown word is a
// neighbour or the end, hence both checks. `iff` lands on `import` and becomes IDENT. Case
// matters, so `If` is an identifier too.
TT word_type(std::string_view word) noexcept {
    const auto it = std::lower_bound(kKeywords.begin(), kKeywords.end(), word,
                                     [](const Keyword& k, std::string_view w) { return k.word < w; });
    return it != kKeywords.end() && it->word == word ? it->type : TT::IDENT;
}

}  // namespace

// Built from kKeywords on the first call, so the two cannot disagree; the reference stays valid
// for the rest of the program.
const Lexer::KeywordMap& Lexer::get_keywords() {
    static const KeywordMap map = [] {
        KeywordMap built;
        for (const Keyword& k : kKeywords) built.emplace(k.word, k.type);
        return built;
    }();
    return map;
}

namespace {

// The line counter saturates instead of overflowing on absurd inputs.
inline void next_line(int32_t& line) {
    if (line < INT32_MAX) ++line;
}

}  // namespace

// Returns the literal without its quotes and with known escapes decoded, leaving pos just past the
// closing quote. The type is STRING until a brace group is met, then INTERP_STRING.
Token Lexer::read_string() {
    const size_t n = src.size();
    // An unclosed literal is reported where it opened: a brace group may
    // have carried the reading to the end of the text.
    const int32_t open_line = line;
    const size_t open_pos = pos;
    auto unclosed = [&]() {
        // At offset 0 the subtraction would wrap around and rfind would search the whole text, so
        // that case is split off. The column counts bytes from 1: in `x is "ab` the quote at
        // offset 5 gives column 6.
        const size_t nl = open_pos == 0 ? std::string::npos : src.rfind('\n', open_pos - 1);
        const size_t line_start = nl == std::string::npos ? 0 : nl + 1;
        const size_t column = std::min<size_t>(open_pos - line_start + 1, INT32_MAX);
        return LexError(kUnclosedString, open_line, "", static_cast<int32_t>(column));
    };
    ++pos;  // opening quote
    Token tok;
    tok.type = TT::STRING;
    std::string& text = tok.text;
    bool has_group = false;
    for (;;) {
        if (pos >= n) throw unclosed();
        const char c = src[pos];
        if (c == '"') {
            ++pos;
            if (has_group) tok.type = TT::INTERP_STRING;
            // This is the line where the literal closes, which is later than open_line when a
            // brace group or a backslash before a line break crossed lines.
            tok.line = line;
            // The span is a half-open byte range in src that includes both quotes.
            if (literal_spans) literal_spans->emplace_back(open_pos, pos);
            return tok;
        }
        // A bare line break ends the literal as unclosed; one is accepted only inside a brace
        // group or right after a backslash.
        if (c == '\n') throw unclosed();
        if (c == '\\') {
            ++pos;
            if (pos >= n) throw unclosed();
            // Consuming the escaped byte here keeps `\"` from closing the literal and `\{` from
            // opening a group.
            const char e = src[pos++];
            switch (e) {
                case '"': text += '"'; break;
                case '\\': text += '\\'; break;
                case 'n': text += '\n'; break;
                case 't': text += '\t'; break;
                default:
                    // Unknown escapes (\{ included) keep both bytes.
                    text += '\\';
                    text += e;
                    if (e == '\n') next_line(line);
                    break;
            }
            continue;
        }
        if (c == '{' && pos + 1 < n && src[pos + 1] == '{') {
            // The escaped brace: the compiler turns "{{" into one "{", so
            // it opens no group here either.
            text += "{{";
            // Both braces go in one step, so in `{{{x}` the third brace still opens a group.
            pos += 2;
            continue;
        }
        if (c == '{') {
            // A brace group is copied verbatim; the compiler interprets it.
            has_group = true;
            size_t start = pos++;
            int depth = 1;
            // Only braces matter in here, so a quote inside a group does not close the literal:
            // `"a {f("x")} b"` is one token. For `{a{b}}` depth runs 1, 2, 1, 0. If the text ends
            // first, the next turn of the outer loop throws.
            while (pos < n && depth > 0) {
                const char g = src[pos++];
                if (g == '{') ++depth;
                else if (g == '}') --depth;
                else if (g == '\n') next_line(line);
            }
            text.append(src, start, pos - start);
            continue;
        }
        // Plain run up to the next byte with a meaning.
        size_t start = pos;
        // The checks above have ruled out all four stop bytes for the first byte, so each run
        // takes at least one and the outer loop moves on. A `}` outside a group is plain text.
        while (pos < n) {
            const char p = src[pos];
            if (p == '"' || p == '\\' || p == '{' || p == '\n') break;
            ++pos;
        }
        text.append(src, start, pos - start);
    }
}

std::vector<Token> Lexer::tokenize(const std::string& source) {
    src = source;
    pos = 0;
    line = 1;
    const size_t n = src.size();
    // Skips a UTF-8 byte order mark, whose bytes are all >= 0x80 and would otherwise lex as part
    // of an identifier.
    if (n >= 3 && static_cast<unsigned char>(src[0]) == 0xEF && static_cast<unsigned char>(src[1]) == 0xBB &&
        static_cast<unsigned char>(src[2]) == 0xBF)
        pos = 3;

    std::vector<Token> out;
    // A rough guess of one token per eight bytes, plus the closing NEWLINE and END_OF_FILE; 80
    // bytes reserve 12. Denser text just makes the vector grow.
    out.reserve(n / 8 + 2);
    bool line_has_token = false;
    auto push = [&](TT type, std::string text) {
        out.push_back(Token{type, std::move(text), line, 1});
        line_has_token = true;
    };
    // Symbol whose second byte may complete a two-byte form.
    auto push_sym = [&](TT type, size_t len) {
        out.push_back(Token{type, src.substr(pos, len), line, 1});
        pos += len;
        line_has_token = true;
    };

    while (pos < n) {
        const unsigned char c = static_cast<unsigned char>(src[pos]);
        if (c == ' ' || c == '\t') {
            ++pos;
            continue;
        }
        if (c == '\n') {
            // Pushed before the counter moves, so it carries the number of the line it ends. Its
            // text is a backslash and an `n`, not a real line break. Lines without tokens produce
            // none.
            if (line_has_token) out.push_back(Token{TT::NEWLINE, "\\n", line, 1});
            ++pos;
            next_line(line);
            line_has_token = false;
            continue;
        }
        // Outside literals a CR is ignored, so CRLF text gives the same line breaks as LF text;
        // inside a literal read_string keeps it.
        if (c == '\r') {
            ++pos;
            continue;
        }
        if (c == '#' || (c == '/' && pos + 1 < n && src[pos + 1] == '/')) {
            const size_t nl = src.find('\n', pos);
            // Stops on the line break rather than past it, so code in front of a comment still
            // gets its NEWLINE.
            pos = (nl == std::string::npos) ? n : nl;
            continue;
        }
        if (c == '"') {
            Token t = read_string();
            out.push_back(std::move(t));
            line_has_token = true;
            continue;
        }
        if (is_digit(c)) {
            const size_t start = pos;
            bool seen_dot = false;
            while (pos < n) {
                const unsigned char d = static_cast<unsigned char>(src[pos]);
                if (is_digit(d)) {
                    ++pos;
                } else if (d == '.' && !seen_dot) {
                    seen_dot = true;
                    ++pos;
                } else {
                    break;
                }
            }
            push(TT::NUMBER, src.substr(start, pos - start));
            continue;
        }
        if (is_ident_start(c)) {
            const size_t start = pos;
            ++pos;
            while (pos < n && is_ident_byte(static_cast<unsigned char>(src[pos]))) ++pos;
            const std::string_view word(src.data() + start, pos - start);
            // The view points into src, which the next tokenize call overwrites, so the token gets
            // its own copy.
            push(word_type(word), std::string(word));
            continue;
        }

        const char next = pos + 1 < n ? src[pos + 1] : '\0';
        const bool has_next = pos + 1 < n;
        // Two-byte forms are tried before their one-byte prefix, and no symbol is longer than two
        // bytes: `<<=` before a blank reads as SHL and then fails on the lone `=`.
        switch (c) {
            case '!':
                if (has_next && next == '=') push_sym(TT::NE, 2);
                else throw LexError(kLoneBang, line);
                break;
            case '%': (has_next && next == '=') ? push_sym(TT::PERCENT_ASSIGN, 2) : push_sym(TT::PERCENT, 1); break;
            case '&': push_sym(TT::AMP, 1); break;
            case '(': push_sym(TT::LPAREN, 1); break;
            case ')': push_sym(TT::RPAREN, 1); break;
            case '*': (has_next && next == '=') ? push_sym(TT::STAR_ASSIGN, 2) : push_sym(TT::STAR, 1); break;
            case '+': (has_next && next == '=') ? push_sym(TT::PLUS_ASSIGN, 2) : push_sym(TT::PLUS, 1); break;
            case ',': push_sym(TT::COMMA, 1); break;
            case '-':
                if (has_next && next == '>') push_sym(TT::ARROW, 2);
                else if (has_next && next == '=') push_sym(TT::MINUS_ASSIGN, 2);
                else push_sym(TT::MINUS, 1);
                break;
            case '.': push_sym(TT::DOT, 1); break;
            case '/': (has_next && next == '=') ? push_sym(TT::SLASH_ASSIGN, 2) : push_sym(TT::SLASH, 1); break;
            case ':': push_sym(TT::COLON, 1); break;
            case '<':
                if (has_next && next == '<') push_sym(TT::SHL, 2);
                else if (has_next && next == '=') push_sym(TT::LE, 2);
                else push_sym(TT::LT, 1);
                break;
            case '=':
                if (has_next && next == '=') push_sym(TT::EQ, 2);
                else throw LexError(kLoneEquals, line);
                break;
            case '>':
                if (has_next && next == '>') push_sym(TT::SHR, 2);
                else if (has_next && next == '=') push_sym(TT::GE, 2);
                else push_sym(TT::GT, 1);
                break;
            case '?':
                if (has_next && next == '?') push_sym(TT::QQ, 2);
                else if (has_next && next == '.') push_sym(TT::QDOT, 2);
                else push_sym(TT::QUESTION, 1);
                break;
            case '[': push_sym(TT::LBRACKET, 1); break;
            case ']': push_sym(TT::RBRACKET, 1); break;
            case '^': push_sym(TT::CARET, 1); break;
            case '{': push_sym(TT::LBRACE, 1); break;
            case '}': push_sym(TT::RBRACE, 1); break;
            case '|': push_sym(TT::PIPE, 1); break;
            case '~': push_sym(TT::TILDE, 1); break;
            default: {
                // Non-ASCII bytes were taken as identifiers earlier, so c is ASCII here and the
                // message never holds a broken UTF-8 sequence.
                std::string msg = kUnsupportedChar;
                // what() is a C string: a raw NUL would cut the message short.
                if (c == 0) msg += "\\0";
                else msg += static_cast<char>(c);
                msg += '\'';
                throw LexError(msg, line);
            }
        }
    }
    // Closes a last line that has no line break, so `x` alone gives IDENT, NEWLINE, END_OF_FILE,
    // while empty text gives END_OF_FILE only.
    if (line_has_token) out.push_back(Token{TT::NEWLINE, "\\n", line, 1});
    out.push_back(Token{TT::END_OF_FILE, "", line, 1});
    return out;
}
