// URL builtins: percent coding of one text, and splitting a URL into its
// parts and joining parts back. Pure text work on bytes; no part is
// lower-cased, normalised or re-encoded.

#include <cmath>
#include <string>
#include <string_view>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/web/percent_coding.h"
#include "stdlib/web/query_text.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr std::uint32_t kMaxPort = 65535;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_scheme_byte(char c) { return is_letter(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

// The first byte must be a letter and the rest letters, digits, '+', '-' or '.', so "1a" and the
// empty text are refused. The ranges are plain ASCII and do not depend on the locale.
bool valid_scheme(std::string_view s) {
    if (s.empty() || !is_letter(s[0])) return false;
    for (char c : s) {
        if (!is_scheme_byte(c)) return false;
    }
    return true;
}

// True for empty text as well, so a caller that needs at least one digit must check the length
// first, as split_host_port does.
bool all_digits(std::string_view s) {
    for (char c : s) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// Because it is marked noreturn, callers can go on after a failed check without a return of their
// own.
[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* name, const std::string& what, int line) {
    throw JitThrow(std::string(name) + "(): " + what, line);
}

Value b_url_encode(const char* self, const Value* args, int, int line) {
    return Value::string(url_encode_text(need_str_ref(self, args[0], 0, line)));
}

Value b_url_decode(const char* self, const Value* args, int, int line) {
    return Value::string(url_percent_decode_text(need_str_ref(self, args[0], 0, line), line, "url_decode"));
}

// The port stays text so that url_parse can repeat it unchanged in the origin; parse_port makes
// the number.
struct HostPort {
    std::string host;
    std::string port;  // as written; empty when there is none
};

// The host and port of an authority's text after any user information. A
// bracketed IPv6 literal keeps its brackets; elsewhere only a single colon
// followed by digits separates a port.
HostPort split_host_port(std::string_view h) {
    // The colons inside the brackets belong to the address, so the port is looked for only after
    // ']': "[::1]:8080" gives "[::1]" and "8080". Without a closing bracket the whole text is the
    // host. The port's digits are not checked here; parse_port throws on anything else.
    if (!h.empty() && h[0] == '[') {
        const std::size_t close = h.find(']');
        if (close == std::string_view::npos) return {std::string(h), ""};
        HostPort out{std::string(h.substr(0, close + 1)), ""};
        if (close + 1 < h.size() && h[close + 1] == ':') out.port = std::string(h.substr(close + 2));
        return out;
    }
    // The first and last colon must be the same one, so an unbracketed "::1" stays whole as a
    // host, while "example.com:8080" is split. When the text after the colon is empty or not all
    // digits, the colon stays in the host.
    const std::size_t colon = h.find(':');
    if (colon != std::string_view::npos && colon == h.rfind(':') && colon + 1 < h.size() &&
        all_digits(h.substr(colon + 1))) {
        return {std::string(h.substr(0, colon)), std::string(h.substr(colon + 1))};
    }
    return {std::string(h), ""};
}

// Turns the port text into a number, or nil when there is none; "0080" gives 80.
Value parse_port(const std::string& text, int line) {
    if (text.empty()) return Value::nil();
    std::uint32_t value = 0;
    // Digits are checked in a pass of their own so that "99999x" is reported as a bad character,
    // not as out of range.
    for (char c : text) {
        if (!is_digit(c)) fail("url_parse", "port must contain digits only", line);
    }
    for (char c : text) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Testing after each digit keeps the sum small: it is at most 65535 * 10 + 9 before the
        // throw, so a long run of digits cannot wrap the 32-bit value.
        if (value > kMaxPort) fail("url_parse", "port must be from 0 to 65535", line);
    }
    return Value::number(value);
}

// Cuts the text from the outside in: fragment, query, scheme, authority, then path. The pieces are
// views into the argument's own string and are copied only when they are stored in the result.
Value b_url_parse(const char* self, const Value* args, int, int line) {
    const std::string& url = need_str_ref(self, args[0], 0, line);
    std::string_view rest = url;
    std::string_view fragment, query, scheme, authority, path;
    // The fragment must go first, because a '?' after '#' belongs to it: "a#b?c" has the fragment
    // "b?c" and no query.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    const std::size_t colon = rest.find(':');
    const std::size_t slash = rest.find('/');
    // A colon after the first slash is part of the path, as in "/a:b". Text such as
    // "localhost:8080/x" does read as scheme "localhost" and path "8080/x", since nothing but the
    // colon is needed.
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash) &&
        valid_scheme(rest.substr(0, colon))) {
        scheme = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    const bool has_authority = rest.size() >= 2 && rest[0] == '/' && rest[1] == '/';
    if (has_authority) {
        rest.remove_prefix(2);
        const std::size_t cut = rest.find('/');
        authority = rest.substr(0, cut);
        if (cut != std::string_view::npos) path = rest.substr(cut);
    } else {
        path = rest;
    }
    std::string_view userinfo, host_port = authority;
    // The last '@' divides, so earlier ones stay in the user information: "a@b@host" gives "a@b"
    // and "host".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        userinfo = authority.substr(0, at);
        host_port = authority.substr(at + 1);
    }
    const HostPort hp = split_host_port(host_port);
    // Done before the dictionary is allocated, so a bad port throws before any result is built.
    const Value port = parse_port(hp.port, line);

    GCDict* out = GC::allocate<GCDict>();
    auto& e = out->entries;
    e["url"] = Value::string(url);
    e["scheme"] = Value::string(std::string(scheme));
    e["has_authority"] = Value::boolean(has_authority);
    e["authority"] = Value::string(std::string(authority));
    e["userinfo"] = Value::string(std::string(userinfo));
    e["host"] = Value::string(hp.host);
    e["port"] = port;
    e["path"] = Value::string(std::string(path));
    e["query"] = Value::string(std::string(query));
    e["params"] = query_parse_text(std::string(query), line, "url_parse");
    e["fragment"] = Value::string(std::string(fragment));
    std::string origin;
    // An origin needs both a scheme and a host; otherwise it is empty. User information is left
    // out, and the port is repeated as written, even when it is the scheme's usual one.
    if (!scheme.empty() && !hp.host.empty()) {
        origin.append(scheme).append("://").append(hp.host);
        if (!hp.port.empty()) origin.append(":").append(hp.port);
    }
    e["origin"] = Value::string(std::move(origin));
    return Value::object(out);
}

// A string part of the dictionary; missing or nil reads as empty.
std::string url_part_string(const GCDict* parts, const char* key, const char* name, int line) {
    const auto it = parts->entries.find(key);
    if (it == parts->entries.end() || it->second.is_nil()) return {};
    if (!it->second.is_str()) fail(name, std::string(key) + " must be a string", line);
    return it->second.as_string()->str;
}

// Accepts the port as a number or as digits. The number 8080 becomes "8080", while a string comes
// back as written, leading zeros included. Missing, nil and the empty string all mean no port.
std::string url_port_string(const GCDict* parts, const char* name, int line) {
    const auto it = parts->entries.find("port");
    if (it == parts->entries.end() || it->second.is_nil()) return {};
    const Value& v = it->second;
    if (v.is_num()) {
        const double d = v.as_num();
        // The negated range refuses NaN too, and makes the cast to an unsigned integer below well
        // defined.
        if (!(d >= 0 && d <= kMaxPort) || std::trunc(d) != d) {
            fail(name, "port must be an integer from 0 to 65535", line);
        }
        return std::to_string(static_cast<std::uint32_t>(d));
    }
    if (!v.is_str()) fail(name, "port must be a number or string", line);
    const std::string& text = v.as_string()->str;
    std::uint32_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) fail(name, "port string must contain digits only", line);
        // The value serves only the range check, which runs after every digit so that long input
        // cannot overflow it.
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > kMaxPort) fail(name, "port must be an integer from 0 to 65535", line);
    }
    return text;
}

// A raw CR or LF would end the request line or a header wherever the URL is
// sent; written as %0D and %0A they stay part of the URL. Every other byte
// of the parts is joined unchanged.
std::string encode_line_breaks(std::string url) {
    if (url.find_first_of("\r\n") == std::string::npos) return url;
    std::string out;
    out.reserve(url.size() + 8);
    for (const char c : url) {
        if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// Joins the parts in URL order. Where two entries describe the same piece, the whole text wins
// over its components: authority over host, userinfo and port, and query over params. So in a
// dictionary from url_parse, a changed host takes effect only once authority is emptied or
// removed.
Value b_url_build(const char*, const Value* args, int, int line) {
    if (!args[0].is_dict()) fail("url_build", "expected dict", line);
    const GCDict* parts = args[0].as_dict();
    std::string scheme = url_part_string(parts, "scheme", "url_build", line);
    if (!scheme.empty()) {
        // One trailing colon is accepted, so "https:" works like "https". A lone ":" becomes empty
        // here and is then refused by valid_scheme.
        if (scheme.back() == ':') scheme.pop_back();
        if (!valid_scheme(scheme)) fail("url_build", "invalid scheme", line);
    }
    std::string authority = url_part_string(parts, "authority", "url_build", line);
    if (authority.empty()) {
        const std::string host = url_part_string(parts, "host", "url_build", line);
        // Without a host, userinfo and port are not even read, so wrong types in them go
        // unreported.
        if (!host.empty()) {
            const std::string userinfo = url_part_string(parts, "userinfo", "url_build", line);
            const std::string port = url_port_string(parts, "url_build", line);
            if (!userinfo.empty()) authority.append(userinfo).append("@");
            authority.append(host);
            if (!port.empty()) authority.append(":").append(port);
        }
    }
    const std::string path = url_part_string(parts, "path", "url_build", line);
    const auto ha = parts->entries.find("has_authority");
    const bool authority_form = !authority.empty() || (ha != parts->entries.end() && ha->second.truthy());

    std::string out;
    if (!scheme.empty()) out.append(scheme).append(":");
    if (authority_form) {
        out.append("//").append(authority);
        // Keeps a relative path from running into the host: "h" and "a" must give "//h/a", not
        // "//ha".
        if (!path.empty() && path[0] != '/') out.push_back('/');
    }
    out.append(path);

    std::string query = url_part_string(parts, "query", "url_build", line);
    // A leading '?' is dropped so that it is not doubled below. A query of just "?" becomes empty
    // and lets params take over.
    if (!query.empty() && query[0] == '?') query.erase(0, 1);
    if (query.empty()) {
        const auto p = parts->entries.find("params");
        if (p != parts->entries.end() && !p->second.is_nil()) {
            if (!p->second.is_dict()) fail("url_build", "params must be a dict", line);
            query = query_build_from_dict(p->second.as_dict(), line, "url_build");
        }
    }
    if (!query.empty()) out.append("?").append(query);
    std::string fragment = url_part_string(parts, "fragment", "url_build", line);
    if (!fragment.empty() && fragment[0] == '#') fragment.erase(0, 1);
    if (!fragment.empty()) out.append("#").append(fragment);
    // Applied to the finished text, so that it covers each part, including the query built from
    // params.
    return Value::string(encode_line_breaks(std::move(out)));
}

// The handlers read args[0] without looking at the argument count, so they rely on the 1, 1 given
// with each entry.
constexpr BuiltinEntry kEntries[] = {
    named<"url_encode", b_url_encode, 1, 1>("url_encode(text)",
        "Percent-encodes text for use in a URL."),
    named<"url_decode", b_url_decode, 1, 1>("url_decode(text)",
        "Decodes percent escapes in URL text."),
    named<"url_parse", b_url_parse, 1, 1>("url_parse(url)",
        "Splits a URL into scheme, host, port, path, query and fragment."),
    named<"url_build", b_url_build, 1, 1>("url_build(parts)",
        "Builds a URL from a dictionary of parts."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> url_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
