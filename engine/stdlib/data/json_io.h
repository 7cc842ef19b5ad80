#pragma once
// The engine's one JSON reader and its two writers. Every subsystem that
// reads or writes JSON text goes through these, so the accepted grammar, the
// error texts and the number layout are one contract.
//
// Reader: a recursive-descent parser over borrowed bytes. It is lenient in a
// few fixed ways (the word nil is null, keywords match as prefixes, vertical
// tab and form feed are white space, raw control bytes inside strings are
// kept) and strict in depth: nesting beyond kJsonMaxDepth is an error, so no
// input can exhaust the native stack.
//
// Writers: compact (no white space, dictionary order as stored) and pretty
// (indented, keys sorted by bytes). Both refuse values nested deeper than
// kJsonMaxDepth, which also stops a container that holds itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "vm/value.h"

namespace ZevoStd {

// Deepest nesting of arrays and objects the reader and writers accept.
inline constexpr int kJsonMaxDepth = 1000;

struct JsonParser {
    const std::string* text;  // borrowed; the caller keeps it alive
    uint64_t pos;             // next unread byte
    int32_t line;             // script line copied into every error
    int32_t depth = 0;        // containers open around pos

    // One value from pos (white space skipped first); pos ends just past it.
    Value parse_value();
    // Entered with pos on '"'; returns the decoded bytes.
    std::string parse_string();
    // One value, then only white space up to the end ("trailing data").
    Value parse_document();
    // The same over a whole text, for callers without a parser of their own.
    static Value parse_document(const std::string& text, int32_t line);

    // Throws JitThrow "json_parse(): <message> at byte <pos>" at line.
    [[noreturn]] void fail(const std::string& message) const;
};

// Whole-document read of text, errors thrown at line.
Value json_parse_document(const std::string& text, int32_t line);

// Compact JSON of v. A value nested too deeply (or holding itself) throws
// JitThrow at line, as does a tensor whose host data is unusable.
std::string json_stringify_value(const Value& v, int line = 0);
// Appends the compact JSON of v to out.
void json_append_value(std::string& out, const Value& v, int line = 0);

// Indented JSON with sorted keys; indent spaces per level, starting at depth.
std::string json_pretty_value(const Value& v, int indent, int depth, int line = 0);

// The escaped body of a JSON string literal (no surrounding quotes).
std::string json_escape(const std::string& text);
// Appends the escaped body of text to out.
void json_escape_append(std::string& out, std::string_view text);

// Appends a finite number in its JSON form (integral values in the signed
// 64-bit range as integers, others in their shortest round-trip %g-style
// form); non-finite numbers append null.
void json_append_number(std::string& out, double x);

}  // namespace ZevoStd
