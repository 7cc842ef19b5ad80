// The Cookie request header: parsed into a dictionary, built from one, and
// one cookie read from header text, a header dictionary or a cookie
// dictionary. Values are percent-coded on the way out and decoded on the
// way in, so a built header parses back to its strings.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/web/http_headers.h"
#include "stdlib/web/percent_coding.h"
#include "stdlib/web/query_text.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The HTTP token rule: visible ASCII minus the separators.
constexpr std::array<bool, 256> make_token_bytes() {
    // Bytes outside 0x21 to 0x7E, control characters and everything from 0x80 up, stay false. The
    // table has 256 entries so any byte can index it, provided it goes through unsigned char; a
    // plain char may be negative.
    std::array<bool, 256> t{};
    for (int c = 0x21; c <= 0x7E; ++c) t[c] = true;
    for (char c : std::string_view("()<>@,;:\\\"/[]?={} \t")) t[static_cast<unsigned char>(c)] = false;
    return t;
}
constexpr std::array<bool, 256> kTokenBytes = make_token_bytes();

// Guards both directions: a name holding ';' or '=' would split differently when parsed back.
// Names are rejected rather than encoded, unlike values.
bool cookie_name_safe(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!kTokenBytes[static_cast<unsigned char>(c)]) return false;
    }
    return true;
}

[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* name, const char* what, int line) {
    throw JitThrow(std::string(name) + "(): " + what, line);
}

// A quoted value loses its quotes; inside, a backslash makes the next byte
// literal (a final backslash stays).
std::string unquote(std::string_view v) {
    // The size test keeps a single quote from passing as an opening and closing pair.
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
    const std::string_view inner = v.substr(1, v.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // Steps onto the byte after the backslash, so an escaped quote or backslash is copied as
        // it is. With nothing after it, the backslash itself is copied.
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        out.push_back(inner[i]);
    }
    return out;
}

// Takes the text by value and works on views into it, so text must stay unchanged until the loop
// ends. Empty input gives an empty dictionary.
Value cookie_parse_text(std::string text, int line, const char* name) {
    std::string_view t = http_trim_view(text);
    // Accepts a whole header line too, name included, in any letter case. "cookie:" is seven
    // characters.
    if (t.size() >= 7 && http_same_name(t.substr(0, 7), "cookie:")) t = http_trim_view(t.substr(7));
    GCDict* out = GC::allocate<GCDict>();
    while (!t.empty()) {
        const std::size_t semi = t.find(';');
        const std::string_view piece = http_trim_view(t.substr(0, semi));
        // The rest is cut before any continue, so skipped pieces still bring the loop to its end.
        // After the last piece t becomes empty.
        t = semi == std::string_view::npos ? std::string_view() : t.substr(semi + 1);
        const std::size_t eq = piece.find('=');
        if (piece.empty() || eq == std::string_view::npos) continue;
        const std::string_view key = http_trim_view(piece.substr(0, eq));
        // Names starting with '$' are attributes of older cookie standards, such as $Version, not
        // cookies. They are skipped before the name check, which would accept them.
        if (key.empty() || key[0] == '$') continue;
        if (!cookie_name_safe(key)) fail(name, "cookie name contains unsupported characters", line);
        // Only the first '=' splits, so "a=b=c" gives the value "b=c". Quotes are removed before
        // decoding, so a quote written as %22 is kept as part of the value.
        const std::string value = unquote(http_trim_view(piece.substr(eq + 1)));
        parsed_dict_store(out, std::string(key), url_percent_decode_text(value, line, name));
    }
    return Value::object(out);
}

Value b_cookie_parse(const char*, const Value* args, int, int line) {
    const Value& v = args[0];
    if (v.is_str()) return cookie_parse_text(v.as_string()->str, line, "cookie_parse");
    if (!v.is_dict()) fail("cookie_parse", "expected cookie header text or header dictionary", line);
    const Value* header = http_header_find(v.as_dict(), "cookie");
    // A missing Cookie header means no cookies, not an error; one of the wrong type is an error.
    if (!header) return Value::object(GC::allocate<GCDict>());
    if (!header->is_str()) fail("cookie_parse", "Cookie header must be a string", line);
    return cookie_parse_text(header->as_string()->str, line, "cookie_parse");
}

// Appends one "name=value" pair, with "; " before it unless out is empty. Nil gives a bare
// "name=".
void append_cookie(std::string& out, const std::string& name, const Value& v, int line) {
    if (!cookie_name_safe(name)) fail("cookie_build", "cookie name contains unsupported characters", line);
    if (!out.empty()) out.append("; ");
    out.append(name).push_back('=');
    // Array values were already spread out by b_cookie_build, so an array seen here is nested
    // inside another one.
    if (v.is_arr() || v.is_dict()) fail("cookie_build", "nested arrays or dicts are not supported as cookie values", line);
    if (v.is_nil()) return;
    percent_encode_append(out, v.is_str() ? v.as_string()->str : v.to_str(), false);
}

Value b_cookie_build(const char*, const Value* args, int, int line) {
    if (!args[0].is_dict()) fail("cookie_build", "expected cookie dictionary", line);
    std::vector<const std::pair<const std::string, Value>*> entries;
    // Pointers avoid copying the values; they hold as long as the dictionary isn't changed.
    // Sorting by name makes the result independent of the dictionary's own order.
    for (const auto& e : args[0].as_dict()->entries) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string out;
    for (const auto* e : entries) {
        if (e->second.is_arr()) {
            // Each element becomes a pair of its own: an array of 1 and 2 under "a" gives "a=1;
            // a=2", and an empty array gives nothing.
            for (const Value& item : e->second.as_array()->elements) append_cookie(out, e->first, item, line);
        } else {
            append_cookie(out, e->first, e->second, line);
        }
    }
    return Value::string(std::move(out));
}

Value b_cookie_get(const char* self, const Value* args, int argc, int line) {
    const std::string name = need_str(self, args[1], 1, line);
    if (!cookie_name_safe(name)) fail("cookie_get", "cookie name contains unsupported characters", line);
    const Value& source = args[0];
    Value cookies;
    if (source.is_str()) {
        cookies = cookie_parse_text(source.as_string()->str, line, "cookie_get");
    } else if (source.is_dict()) {
        const Value* header = http_header_find(source.as_dict(), "cookie");
        if (header && !header->is_str()) fail("cookie_get", "Cookie header must be a string", line);
        // A dictionary without a Cookie header is taken to be a cookie dictionary already, and its
        // values are returned as stored, with no decoding. Header text is parsed in full, so a bad
        // name in another cookie fails the lookup too.
        cookies = header ? cookie_parse_text(header->as_string()->str, line, "cookie_get") : source;
    } else {
        fail("cookie_get", "expected cookie header text, header dictionary, or cookie dictionary", line);
    }
    const auto& entries = cookies.as_dict()->entries;
    const auto it = entries.find(name);
    // A cookie stored as nil is returned as nil; the default is only for a name that isn't there.
    if (it != entries.end()) return it->second;
    return argc == 3 ? args[2] : Value::nil();
}

constexpr BuiltinEntry kEntries[] = {
    named<"cookie_parse", b_cookie_parse, 1, 1>("cookie_parse(header_or_headers)",
        "Parses a Cookie header into a dictionary."),
    named<"cookie_build", b_cookie_build, 1, 1>("cookie_build(cookies)",
        "Builds a Cookie header value from a dictionary."),
    named<"cookie_get", b_cookie_get, 2, 3>("cookie_get(header_or_cookies, name, [default])",
        "Returns one cookie value by name."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> cookie_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
