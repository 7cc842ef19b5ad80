#include "core/json_text.h"

#include "core/text.h"

namespace ZevoPkg {

namespace {

int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of four hex digits at text[at], or -1.
long hex4(std::string_view text, std::size_t at) noexcept {
    if (at + 4 > text.size()) return -1;
    long unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

void append_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// text[at] is just past "\u" and starts four hex digits; appends what they
// name and returns the index after everything consumed.
std::size_t unicode_escape(std::string_view text, std::size_t at, std::string& out) {
    const long unit = hex4(text, at);
    at += 4;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (at + 6 <= text.size() && text[at] == '\\' && text[at + 1] == 'u') {
            const long low = hex4(text, at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                                     (static_cast<unsigned long>(low) - 0xDC00));
                return at + 6;
            }
        }
        out += '?';
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out += '?';
    } else {
        append_utf8(out, static_cast<unsigned long>(unit));
    }
    return at;
}

}  // namespace

std::string json_escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string json_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u':
            if (hex4(text, i + 1) >= 0) {
                i = unicode_escape(text, i + 1, out) - 1;
            } else {
                out += 'u';
            }
            break;
        default: out += next;
        }
    }
    return out;
}

bool truthy_manifest_value(std::string text) {
    text = lowercase_copy(trim_ascii_ws(text));
    return text == "1" || text == "true" || text == "yes" || text == "on";
}

}  // namespace ZevoPkg
