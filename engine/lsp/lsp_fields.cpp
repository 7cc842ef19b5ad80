// Hand-written scanners for the message fields: each tries the occurrences
// of the quoted key in text order and takes the first whose value fits.

#include "lsp/lsp_fields.h"

#include <limits>

#include "base/utf8_append.h"

namespace zevo::lsp {

namespace {

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Position just after `"key" <ws> : <ws>` for the occurrence of the quoted
// key at `at`, or npos when no colon follows it.
std::size_t value_start(std::string_view text, std::size_t at, std::size_t key_length) {
    std::size_t p = at + key_length + 2;
    while (p < text.size() && is_json_space(text[p])) ++p;
    if (p >= text.size() || text[p] != ':') return std::string_view::npos;
    ++p;
    while (p < text.size() && is_json_space(text[p])) ++p;
    return p;
}

// Calls try_value(value position) for every occurrence of "key" followed by
// a colon, from `from` on, until it returns true. Returns the occurrence
// position that succeeded, or npos.
template <class TryValue>
std::size_t scan_key(std::string_view text, std::string_view key, std::size_t from, TryValue&& try_value) {
    if (from > text.size()) return std::string_view::npos;
    std::size_t at = from;
    for (;;) {
        at = text.find('"', at);
        if (at == std::string_view::npos || text.size() - at < key.size() + 2) return std::string_view::npos;
        if (text.compare(at + 1, key.size(), key) == 0 && text[at + 1 + key.size()] == '"') {
            std::size_t v = value_start(text, at, key.size());
            if (v != std::string_view::npos && try_value(v)) return at;
        }
        ++at;
    }
}

// Length of `-?[0-9]+` at p, 0 when there is none.
std::size_t int_length(std::string_view text, std::size_t p) {
    std::size_t q = p;
    if (q < text.size() && text[q] == '-') ++q;
    std::size_t digits = q;
    while (q < text.size() && is_digit(text[q])) ++q;
    return q > digits ? q - p : 0;
}

// The body length of a string value whose opening quote is at p (not
// counting either quote), or npos when it has no closing quote. An element
// is a backslash with any byte but a line break after it, or any byte but
// a quote; when the greedy reading finds no closing quote, the last
// escaped quote closes the string instead (the backslash then stands alone).
std::size_t string_length(std::string_view text, std::size_t p) {
    if (p >= text.size() || text[p] != '"') return std::string_view::npos;
    std::size_t q = p + 1;
    std::size_t last_escaped_quote = std::string_view::npos;
    while (q < text.size()) {
        char c = text[q];
        if (c == '"') return q - p - 1;
        if (c == '\\' && q + 1 < text.size() && text[q + 1] != '\n' && text[q + 1] != '\r') {
            if (text[q + 1] == '"') last_escaped_quote = q + 1;
            q += 2;
            continue;
        }
        ++q;
    }
    if (last_escaped_quote == std::string_view::npos) return std::string_view::npos;
    return last_escaped_quote - p - 1;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of `\uXXXX` at p (p at the backslash), or -1.
long unit_at(std::string_view raw, std::size_t p) {
    if (p + 6 > raw.size() || raw[p] != '\\' || raw[p + 1] != 'u') return -1;
    long v = 0;
    for (std::size_t i = p + 2; i < p + 6; ++i) {
        int h = hex_value(raw[i]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}


// Whether a raw string body (between the quotes) is JSON as it stands: no
// control byte below 0x20, no bare quote, only the escapes JSON knows.
bool well_formed_string_body(std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < 0x20 || c == '"') return false;
        if (c != '\\') continue;
        if (++i >= raw.size()) return false;
        if (raw[i] == 'u') {
            if (unit_at(raw, i - 1) < 0) return false;
            i += 4;
        } else if (std::string_view("\"\\/bfnrt").find(raw[i]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Past the JSON value at p: a string, a nested object or array (strings
// inside skipped whole), or a bare scalar up to the next , } or ]. Linear,
// with a depth counter instead of recursion.
std::size_t skip_value(std::string_view text, std::size_t p) {
    if (p >= text.size()) return p;
    if (text[p] == '"') {
        std::size_t n = string_length(text, p);
        return n == std::string_view::npos ? text.size() : p + n + 2;
    }
    if (text[p] == '{' || text[p] == '[') {
        std::size_t depth = 0;
        for (std::size_t q = p; q < text.size(); ++q) {
            const char c = text[q];
            if (c == '"') {
                std::size_t n = string_length(text, q);
                if (n == std::string_view::npos) return text.size();
                q += n + 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return q + 1;
            }
        }
        return text.size();
    }
    while (p < text.size() && text[p] != ',' && text[p] != '}' && text[p] != ']') ++p;
    return p;
}

// Where the value of the message object's own member `key` starts, or npos.
// Only members of the outermost object count: an "id" inside "params" (a
// cancellation's) is not the message's id. A key spelled with escapes
// names the same member.
std::size_t top_level_value(std::string_view text, std::string_view key) {
    std::size_t p = 0;
    while (p < text.size() && is_json_space(text[p])) ++p;
    if (p >= text.size() || text[p] != '{') return std::string_view::npos;
    ++p;
    for (;;) {
        while (p < text.size() && (is_json_space(text[p]) || text[p] == ',')) ++p;
        if (p >= text.size() || text[p] != '"') return std::string_view::npos;
        std::size_t n = string_length(text, p);
        if (n == std::string_view::npos) return std::string_view::npos;
        std::string_view raw = text.substr(p + 1, n);
        bool same = raw.find('\\') == std::string_view::npos ? raw == key : lsp_json_unescape(raw) == key;
        p += n + 2;
        while (p < text.size() && is_json_space(text[p])) ++p;
        if (p >= text.size() || text[p] != ':') return std::string_view::npos;
        ++p;
        while (p < text.size() && is_json_space(text[p])) ++p;
        if (same) return p;
        p = skip_value(text, p);
    }
}
}  // namespace

std::string lsp_json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    lsp_json_escape_into(out, text);
    return out;
}

void lsp_json_escape_into(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::size_t run = 0;  // start of the bytes copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(text.data() + run, text.size() - run);
}

std::int32_t lsp_saturating_int(std::string_view digits) {
    bool negative = !digits.empty() && digits[0] == '-';
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t v = 0;
    for (std::size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
        if (!is_digit(digits[i])) break;
        v = v * 10 + (digits[i] - '0');
        if (v >= limit) {
            v = limit;
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

std::int32_t lsp_int_field(std::string_view text, std::string_view key, std::int32_t fallback) {
    std::int32_t result = fallback;
    scan_key(text, key, 0, [&](std::size_t v) {
        std::size_t n = int_length(text, v);
        if (n == 0) return false;
        result = lsp_saturating_int(text.substr(v, n));
        return true;
    });
    return result;
}

std::vector<std::int32_t> lsp_int_fields(std::string_view text, std::string_view key) {
    std::vector<std::int32_t> values;
    std::size_t from = 0;
    for (;;) {
        std::size_t end = 0;
        std::size_t at = scan_key(text, key, from, [&](std::size_t v) {
            std::size_t n = int_length(text, v);
            if (n == 0) return false;
            values.push_back(lsp_saturating_int(text.substr(v, n)));
            end = v + n;
            return true;
        });
        if (at == std::string_view::npos) return values;
        from = end;
    }
}

std::string lsp_string_field(std::string_view text, std::string_view key) {
    std::string result;
    scan_key(text, key, 0, [&](std::size_t v) {
        std::size_t n = string_length(text, v);
        if (n == std::string_view::npos) return false;
        result = lsp_json_unescape(text.substr(v + 1, n));
        return true;
    });
    return result;
}

std::string lsp_message_id(std::string_view text) {
    std::string id = "null";
    std::size_t v = top_level_value(text, "id");
    if (v == std::string_view::npos) return id;
    std::size_t n = string_length(text, v);
    if (n != std::string_view::npos) {
        const std::string_view raw = text.substr(v + 1, n);
        if (well_formed_string_body(raw)) {
            id.assign(text.substr(v, n + 2));
        } else {
            // Raw control bytes or a bad escape would break the answer's
            // JSON (a line feed even its frame for line-based readers).
            id = "\"" + lsp_json_escape(lsp_json_unescape(raw)) + "\"";
        }
        return id;
    }
    n = int_length(text, v);
    if (n != 0) {
        // JSON numbers have no leading zeros: 007 answers as 7.
        std::string_view digits = text.substr(v, n);
        id.clear();
        if (digits[0] == '-') {
            id += '-';
            digits.remove_prefix(1);
        }
        while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
        id += digits;
    }
    return id;
}

bool lsp_has_top_level_id(std::string_view text) { return top_level_value(text, "id") != std::string_view::npos; }

std::string lsp_message_method(std::string_view text) {
    std::size_t v = top_level_value(text, "method");
    if (v == std::string_view::npos) return {};
    std::size_t n = string_length(text, v);
    if (n == std::string_view::npos || n == 0) return {};
    return lsp_json_unescape(text.substr(v + 1, n));
}

std::string lsp_json_unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        char e = raw[i + 1];
        switch (e) {
            case 'n': out += '\n'; ++i; continue;
            case 'r': out += '\r'; ++i; continue;
            case 't': out += '\t'; ++i; continue;
            case 'b': out += '\b'; ++i; continue;
            case 'f': out += '\f'; ++i; continue;
            default: break;
        }
        long unit = unit_at(raw, i);
        if (unit < 0) {
            out += e;
            ++i;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            long low = unit_at(raw, i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ZevoStd::append_utf8(out, 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                                     (static_cast<unsigned long>(low) - 0xDC00));
                i += 11;
                continue;
            }
        }
        // A lone surrogate names no character: it reads as U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        ZevoStd::append_utf8(out, static_cast<unsigned long>(unit));
        i += 5;
    }
    return out;
}

}  // namespace zevo::lsp
