// Media type and charset of a Content-Type value, from a header dictionary
// or the bare header text.

#include <string>
#include <string_view>

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/web/http_headers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Where the Content-Type text comes from: the text itself, or the header.
std::string http_content_type_text(const Value& v, int line, const char* name) {
    // Text is taken as the header's value itself. A dictionary without the header, or with one
    // that isn't a string, gives "", which the callers treat as no type; any other kind of value
    // is an error.
    if (v.is_str()) return v.as_string()->str;
    if (v.is_dict()) {
        const Value* h = http_header_find(v.as_dict(), "content-type");
        return h && h->is_str() ? h->as_string()->str : std::string();
    }
    throw JitThrow(std::string(name) + "(): expected header dict or content-type text", line);
}

// The first charset parameter's value, unquoted and folded; "" when none.
std::string http_charset_from_text(const std::string& text) {
    // Starts at the first semicolon because what stands before it is the media type. For
    // text/html; charset="UTF-8" the one parameter is split at '=', its quotes are dropped and the
    // value is folded.
    std::size_t semi = text.find(';');
    while (semi != std::string::npos) {
        const std::size_t next = text.find(';', semi + 1);
        const std::string_view param =
            http_trim_view(std::string_view(text).substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1));
        // Advanced before the checks below, so that each continue moves on to the next parameter
        // instead of looping on the same one.
        semi = next;
        const std::size_t eq = param.find('=');
        if (eq == std::string_view::npos) continue;
        if (!http_same_name(http_trim_view(param.substr(0, eq)), "charset")) continue;
        std::string_view value = http_trim_view(param.substr(eq + 1));
        // The size test keeps a lone quote, which is both front and back, from being cut to a
        // length of 1 - 2, which would wrap.
        if (value.size() > 1 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return http_fold(value);
    }
    return {};
}

std::string media_type(const std::string& text) {
    // Without a semicolon find gives npos, and substr then takes the whole text.
    return http_fold(http_trim_view(std::string_view(text).substr(0, text.find(';'))));
}

// The found text, else the string default unchanged, else "".
Value or_default(std::string found, const char* name, const Value* args, int argc, int line) {
    // An empty result counts as missing, so "charset=" also yields the default. The default is
    // type-checked only when it is needed; a wrong one goes unnoticed while the header has a
    // value.
    if (!found.empty() || argc < 2) return Value::string(std::move(found));
    return Value::string(need_str(name, args[1], 1, line));
}

Value b_http_content_type(const char*, const Value* args, int argc, int line) {
    return or_default(media_type(http_content_type_text(args[0], line, "http_content_type")), "http_content_type",
                      args, argc, line);
}

Value b_http_charset(const char*, const Value* args, int argc, int line) {
    return or_default(http_charset_from_text(http_content_type_text(args[0], line, "http_charset")), "http_charset",
                      args, argc, line);
}

Value b_http_is_json(const char*, const Value* args, int, int line) {
    const std::string type = media_type(http_content_type_text(args[0], line, "http_is_json"));
    // Accepts structured suffixes such as "application/problem+json". The size must exceed 5, so a
    // bare "+json" doesn't count, and the test also keeps the subtraction from wrapping.
    const bool plus_json = type.size() > 5 && type.compare(type.size() - 5, 5, "+json") == 0;
    return Value::boolean(type == "application/json" || plus_json);
}

constexpr BuiltinEntry kEntries[] = {
    named<"http_content_type", b_http_content_type, 1, 2>("http_content_type(headers_or_value, [default])",
        "Returns the media type of a Content-Type header."),
    named<"http_charset", b_http_charset, 1, 2>("http_charset(headers_or_value, [default])",
        "Returns the charset of a Content-Type header."),
    named<"http_is_json", b_http_is_json, 1, 1>("http_is_json(headers_or_value)",
        "Checks whether a Content-Type header names JSON."),
};

}  // namespace

// The span points at a constexpr array with static storage, so it stays valid after the call.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> content_type_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
