// json_parse, json_try_parse, json_stringify, json_pretty and their
// aliases: the reader and writers handed to scripts.

#include <cmath>
#include <string>

#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/json_builtins.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

Value parse_whole(const std::string& text, int line) {
    JsonParser parser{&text, 0, line};
    return parser.parse_document();
}

constexpr BuiltinEntry kEntries[] = {
    {"json_parse", b_json_parse},
    {"deserialize", b_json_parse},
    {"json_try_parse", b_json_try_parse},
    {"json_stringify", b_json_stringify},
    {"serialize", b_json_stringify},
    {"json_pretty", b_json_pretty},
    {"pretty_json", b_json_pretty},
    {"jsonl_parse", b_jsonl_parse},
    {"jsonl_stringify", b_jsonl_stringify},
};

}  // namespace

Value b_json_parse(const Value* args, int argc, int line) {
    need_args("json_parse", argc, 1, 1, line);
    return parse_whole(need_str_ref("json_parse", args[0], 0, line), line);
}

Value b_json_try_parse(const Value* args, int argc, int line) {
    need_args("json_try_parse", argc, 1, 2, line);
    const std::string& text = need_str_ref("json_try_parse", args[0], 0, line);
    try {
        return parse_whole(text, line);
    } catch (const JitThrow&) {
        return argc > 1 ? args[1] : Value::nil();
    }
}

Value b_json_stringify(const Value* args, int argc, int line) {
    need_args("json_stringify", argc, 1, 1, line);
    return Value::string(json_stringify_value(args[0], line));
}

Value b_json_pretty(const Value* args, int argc, int line) {
    need_args("json_pretty", argc, 1, 2, line);
    int indent = 2;
    if (argc > 1) {
        double n = need_num("json_pretty", args[1], 1, line);
        // NaN fails every comparison, so it is refused here too.
        if (!(n >= 0 && n <= 16) || n != std::floor(n)) {
            throw JitThrow("json_pretty(): indent must be an integer from 0 to 16", line);
        }
        indent = static_cast<int>(n);
    }
    return Value::string(json_pretty_value(args[0], indent, 0, line));
}

std::span<const BuiltinEntry> json_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
