// Turns the UTF-8 bytes of one source text into a flat token vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frontend/token.h"

class Lexer {
public:
    using KeywordMap = std::map<std::string, TT, std::less<>>;

    // Lexes the whole source. The vector always ends with END_OF_FILE.
    // Throws LexError on the first lexical error. Each call starts afresh.
    std::vector<Token> tokenize(const std::string& source);

    // Reads one string literal with pos on its opening quote; leaves pos just
    // after the closing quote. Returns STRING or INTERP_STRING.
    Token read_string();

    // The 37 reserved words (exact, case-sensitive), built once.
    static const KeywordMap& get_keywords();

    std::string src;
    size_t pos = 0;
    int32_t line = 1;
    // When set, each string literal's byte range [opening quote, past the
    // closing quote) is appended, in token order (the formatter keeps those
    // bytes as they are).
    std::vector<std::pair<size_t, size_t>>* literal_spans = nullptr;
};
