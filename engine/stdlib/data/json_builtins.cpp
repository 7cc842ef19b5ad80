// json_parse, json_try_parse, json_stringify, json_pretty and their
// aliases: the reader and writers handed to scripts.

#include <cmath>
#include <string>

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/json_builtins.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// Both parse builtins go through this helper, so they accept the same texts and fail with the same
// messages. The parser only borrows text and is gone when the call returns. Its depth is left at
// the default of 0, which gives a script's text the full nesting allowance.
Value parse_whole(const std::string& text, int line) {
    JsonParser parser{&text, 0, line};
    return parser.parse_document();
}

// An alias row repeats the function and the two counts of the row it names, so a change to one has
// to be made in both. The functions read args[0] without looking at argc and rely on the call
// having at least one argument.
constexpr BuiltinEntry kEntries[] = {
    named<"json_parse", b_json_parse, 1, 1>("json_parse(text)",
        "Parses JSON into Zevo values."),
    alias<"deserialize", "json_parse", b_json_parse, 1, 1>(),
    named<"json_try_parse", b_json_try_parse, 1, 2>("json_try_parse(text, [fallback])",
        "Parses JSON, returning the fallback instead of failing on invalid text."),
    named<"json_stringify", b_json_stringify, 1, 1>("json_stringify(value)",
        "Serializes a Zevo value to compact JSON."),
    alias<"serialize", "json_stringify", b_json_stringify, 1, 1>(),
    named<"json_pretty", b_json_pretty, 1, 2>("json_pretty(value, [indent])",
        "Serializes a Zevo value to human-readable indented JSON."),
    alias<"pretty_json", "json_pretty", b_json_pretty, 1, 2>(),
    named<"jsonl_parse", b_jsonl_parse, 1, 1>("jsonl_parse(text)",
        "Parses JSON Lines text into an array of values."),
    named<"jsonl_stringify", b_jsonl_stringify, 1, 2>("jsonl_stringify(values, [final_newline])",
        "Serializes an array of values as JSON Lines text."),
};

}  // namespace

Value b_json_parse(const char* self, const Value* args, int, int line) {
    return parse_whole(need_str_ref(self, args[0], 0, line), line);
}

Value b_json_try_parse(const char* self, const Value* args, int argc, int line) {
    // Fetched before the try block, so an error raised about the argument itself is not turned
    // into the fallback.
    const std::string& text = need_str_ref(self, args[0], 0, line);
    try {
        return parse_whole(text, line);
    } catch (const JitThrow&) {
        // Any JitThrow from the parse ends here, including excess depth and trailing data: "[1] x"
        // gives the fallback. Without a fallback, invalid text and a valid null both come back as
        // nil.
        return argc > 1 ? args[1] : Value::nil();
    }
}

Value b_json_stringify(const char*, const Value* args, int, int line) {
    return Value::string(json_stringify_value(args[0], line));
}

Value b_json_pretty(const char* self, const Value* args, int argc, int line) {
    int indent = 2;
    if (argc > 1) {
        double n = need_num(self, args[1], 1, line);
        // NaN fails every comparison, so it is refused here too.
        if (!(n >= 0 && n <= 16) || n != std::floor(n)) {
            throw JitThrow(std::string(self) + "(): indent must be an integer from 0 to 16", line);
        }
        // The range test has already run, so the cast cannot overflow: 2.5 fails the floor test,
        // 1e300 fails the upper bound, and 0 and 16 are both accepted.
        indent = static_cast<int>(n);
    }
    return Value::string(json_pretty_value(args[0], indent, 0, line));
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> json_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
