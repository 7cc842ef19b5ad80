/*
 * Turns tokens and syntax errors into message text. A token's type number indexes a table of
 * display names, and the lexer's exception builds its what() through the shared formatting
 * function while also keeping the line, token and column as separate fields.
 */
#include "frontend/token.h"

#include <array>

namespace {

// Display names indexed by the TT number.
constexpr std::array<const char*, 78> kTypeNames = {
    "숫자", "문자열", "식별자", "is", "if", "then", "else", "end", "while", "do",
    "func", "repeat", "break", "return", "and", "or", "not", "true", "false", "nil",
    "use", "continue", "for", "in", "to", "try", "catch", "throw", "class", "new",
    "extends", "super", "elif", "finally", "보간문자열", "match", "when", "enum", "struct", "import",
    "global", "&", "|", "^", "<<", ">>", "{", "}", ":", "?",
    "??", "?.", "+", "-", "*", "/", "%", "+=", "-=", "*=",
    "/=", "%=", "==", "!=", ">", "<", ">=", "<=", "~", "->",
    ".", "(", ")", "[", "]", ",", "줄바꿈", "파일끝",
};

}  // namespace

std::string syntax_error_text(const char* heading, const std::string& message, int32_t line,
                              const std::string& token) {
    std::string s = heading;
    s += " line ";
    s += std::to_string(line);
    s += ": ";
    s += message;
    if (!token.empty()) {
        s += " (";
        s += token;
        s += ")";
    }
    return s;
}

std::string Token::type_str() const {
    const auto n = static_cast<int32_t>(type);
    // The range test must come before the lookup, since the number is used directly as an index.
    // The table's order therefore has to follow the enum: its last entry, 77, is END_OF_FILE.
    if (n < 0 || n >= static_cast<int32_t>(kTypeNames.size())) return "?";
    if (type == TT::IDENT) return std::string("식별자(") + text + ")";
    return kTypeNames[static_cast<size_t>(n)];
}

LexError::LexError(const std::string& message, int32_t line_, const std::string& token_, int32_t column_)
    : std::runtime_error(syntax_error_text("[Zevo lexer error]", message, line_, token_)),
      line(line_),
      token(token_),
      column(column_) {}
