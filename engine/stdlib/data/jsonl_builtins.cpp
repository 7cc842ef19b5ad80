// jsonl_parse and jsonl_stringify: one JSON value per line.

#include <string>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/json_builtins.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Converts between newline-separated JSON records and an array of values. Parsing cuts the text at
// each '\n', skips blank lines and gives every other line to its own JsonParser; writing sends
// each element through the compact JSON writer into one shared string.
bool is_blank(const char* p, const char* end) noexcept {
    for (; p < end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c != ' ' && (c < 0x09 || c > 0x0D)) return false;
    }
    return true;
}

}  // namespace

Value b_jsonl_parse(const char* self, const Value* args, int, int line) {
    const std::string& text = need_str_ref(self, args[0], 0, line);
    GCArray* result = GC::allocate<GCArray>();
    std::string record;  // one line's bytes; its capacity is reused
    const char* p = text.data();
    const char* end = p + text.size();
    uint64_t number = 1;
    for (;;) {
        const char* nl = p;
        while (nl < end && *nl != '\n') ++nl;
        const char* stop = nl;
        // Drops a single carriage return, so CRLF text parses like LF text.
        if (stop > p && stop[-1] == '\r') --stop;
        if (!is_blank(p, stop)) {
            record.assign(p, stop);
            try {
                JsonParser parser{&record, 0, line};
                result->elements.push_back(parser.parse_document());
            } catch (const JitThrow& e) {
                throw JitThrow(std::string(self) + "(): record " + std::to_string(number) + ": " + e.message, line);
            }
        }
        // Blank lines count too, so the reported number matches the line in the text: in "1\n\nx"
        // the failure names record 3.
        ++number;
        if (nl == end) break;
        p = nl + 1;
    }
    return Value::object(result);
}

Value b_jsonl_stringify(const char* self, const Value* args, int argc, int line) {
    const GCArray* values = need_arr(self, args[0], 0, line);
    std::string out;
    bool first = true;
    for (const Value& v : values->elements) {
        if (!first) out += '\n';
        first = false;
        json_append_value(out, v, line);
    }
    // An empty array stays an empty string even when the final newline is requested.
    if (argc > 1 && args[1].truthy() && !out.empty()) out += '\n';
    return Value::string(std::move(out));
}

}  // namespace ZevoStd
