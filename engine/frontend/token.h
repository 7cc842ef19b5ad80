// Token types, the token record and the lexer's exception.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "frontend/source_origin.h"

// The numbers are fixed: every later stage compares against them.
enum class TT : int32_t {
    NUMBER = 0,
    STRING = 1,
    IDENT = 2,
    KW_IS = 3,
    KW_IF = 4,
    KW_THEN = 5,
    KW_ELSE = 6,
    KW_END = 7,
    KW_WHILE = 8,
    KW_DO = 9,
    KW_FUNC = 10,
    KW_REPEAT = 11,
    KW_BREAK = 12,
    KW_RETURN = 13,
    KW_AND = 14,
    KW_OR = 15,
    KW_NOT = 16,
    KW_TRUE = 17,
    KW_FALSE = 18,
    KW_NIL = 19,
    KW_USE = 20,
    KW_CONTINUE = 21,
    KW_FOR = 22,
    KW_IN = 23,
    KW_TO = 24,
    KW_TRY = 25,
    KW_CATCH = 26,
    KW_THROW = 27,
    KW_CLASS = 28,
    KW_NEW = 29,
    KW_EXTENDS = 30,
    KW_SUPER = 31,
    KW_ELIF = 32,
    KW_FINALLY = 33,
    INTERP_STRING = 34,  // sits among the keyword numbers on purpose
    KW_MATCH = 35,
    KW_WHEN = 36,
    KW_ENUM = 37,
    KW_STRUCT = 38,
    KW_IMPORT = 39,
    KW_GLOBAL = 40,
    AMP = 41,
    PIPE = 42,
    CARET = 43,
    SHL = 44,
    SHR = 45,
    LBRACE = 46,
    RBRACE = 47,
    COLON = 48,
    QUESTION = 49,
    QQ = 50,
    QDOT = 51,
    PLUS = 52,
    MINUS = 53,
    STAR = 54,
    SLASH = 55,
    PERCENT = 56,
    PLUS_ASSIGN = 57,
    MINUS_ASSIGN = 58,
    STAR_ASSIGN = 59,
    SLASH_ASSIGN = 60,
    PERCENT_ASSIGN = 61,
    EQ = 62,
    NE = 63,
    GT = 64,
    LT = 65,
    GE = 66,
    LE = 67,
    TILDE = 68,
    ARROW = 69,
    DOT = 70,
    LPAREN = 71,
    RPAREN = 72,
    LBRACKET = 73,
    RBRACKET = 74,
    COMMA = 75,
    NEWLINE = 76,
    END_OF_FILE = 77,
};

// One lexed token, copied by value.
//   NUMBER: the digits as written; STRING / INTERP_STRING: the literal's
//   content; IDENT and keywords: the word; symbols: the symbol; NEWLINE: the
//   two characters '\' 'n'; END_OF_FILE: empty.
struct Token {
    TT type = TT::END_OF_FILE;
    std::string text;
    int32_t line = 0;  // 1-based line the token stands on
    int32_t flag = 1;  // always 1; kept for the record's shape

    // Display name of the token's type for messages; "?" for unknown values.
    std::string type_str() const;
};

// "<heading> line <line>: <message>", plus " (<token>)" when token is not
// empty: the what() of both LexError and ParseError.
std::string syntax_error_text(const char* heading, const std::string& message, int32_t line,
                              const std::string& token);

// Thrown on the first lexical error. what() is
// "[Zevo lexer error] line <line>: <message>" plus " (<token>)" when token is
// not empty.
class LexError : public std::runtime_error {
public:
    LexError(const std::string& message, int32_t line, const std::string& token = "", int32_t column = 0);

    int32_t line;
    std::string token;
    // 1-based byte column the error points at; 0 when only the line is known.
    int32_t column = 0;
    // Set when the text was an imported file, not the main script.
    SourceOriginPtr origin;
};
