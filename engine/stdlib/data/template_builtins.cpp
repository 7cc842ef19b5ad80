// template_render: fills {{ path }} and [[ path ]] placeholders from a data
// value. Inserted text is never scanned again.

#include <string>
#include <string_view>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/json_io.h"
#include "stdlib/data/json_path.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr bool is_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

void append_found(std::string& out, const Value& v, int line) {
    if (v.is_nil()) return;
    if (v.is_str()) {
        out += v.as_string()->str;
    } else if (v.is_arr() || v.is_dict()) {
        json_append_value(out, v, line);
    } else {
        v.append_to(out);
    }
}

Value b_template_render(const char* self, const Value* args, int argc, int line) {
    const std::string& tpl = need_str_ref(self, args[0], 0, line);
    const Value& data = args[1];
    // The default missing value, the empty string, renders as nothing.
    const Value missing = argc > 2 ? args[2] : Value::nil();
    const std::size_t npos = std::string::npos;

    std::string out;
    out.reserve(tpl.size());
    std::string path;
    std::size_t pos = 0;
    // Next opening of each style at or after pos; kept between placeholders
    // so a template full of one style does not rescan for the other.
    std::size_t next_brace = tpl.find("{{");
    std::size_t next_bracket = tpl.find("[[");
    while (pos < tpl.size()) {
        if (next_brace != npos && next_brace < pos) next_brace = tpl.find("{{", pos);
        if (next_bracket != npos && next_bracket < pos) next_bracket = tpl.find("[[", pos);
        const std::size_t open = next_brace < next_bracket ? next_brace : next_bracket;
        if (open == npos) {
            out.append(tpl, pos, npos);
            break;
        }
        const char* close_token = open == next_brace ? "}}" : "]]";
        out.append(tpl, pos, open - pos);
        const std::size_t close = tpl.find(close_token, open + 2);
        if (close == npos) throw JitThrow(std::string(self) + "(): unterminated placeholder", line);

        std::size_t b = open + 2, e = close;
        while (b < e && is_space(tpl[b])) ++b;
        while (e > b && is_space(tpl[e - 1])) --e;
        if (b == e) throw JitThrow(std::string(self) + "(): empty placeholder", line);
        path.assign(tpl, b, e - b);
        const Value* found = json_path_find(data, path, line, "template_render");
        append_found(out, found ? *found : missing, line);
        pos = close + 2;
    }
    return Value::string(std::move(out));
}

constexpr BuiltinEntry kEntries[] = {
    named<"template_render", b_template_render, 2, 3>("template_render(text, data, [missing])",
        "Replaces [[path]] or {{path}} placeholders using JSON path-style lookups."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> template_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
