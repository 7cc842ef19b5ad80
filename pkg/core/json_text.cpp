#include "core/json_text.h"

#include "base/json_unicode.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

// The four bytes at text[at] as a code unit, or -1.
long hex4(std::string_view text, std::size_t at) noexcept {
    return at + 4 <= text.size() ? ZevoStd::json_hex4(text.data() + at) : -1;
}

// U+FFFD, what the language server also reads a lone surrogate as.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Whether the code unit, `next` being just past its digits, is a surrogate
// that no partner completes.
bool lone_surrogate(std::string_view text, std::size_t next, long unit) noexcept {
    if (unit >= 0xDC00 && unit <= 0xDFFF) return true;
    if (unit < 0xD800 || unit > 0xDBFF) return false;
    if (next + 6 > text.size() || text[next] != '\\' || text[next + 1] != 'u') return true;
    // Bad or missing digits give -1, which lies below 0xDC00 and so counts as no partner.
    const long low = hex4(text, next + 2);
    return low < 0xDC00 || low > 0xDFFF;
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
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and pass for a control byte.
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

std::string json_escape_braces(std::string_view text) {
    std::string out;
    for (char c : json_escape(text)) {
        if (c == '{') {
            out += "\\u007b";
        } else if (c == '}') {
            out += "\\u007d";
        } else {
            out += c;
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
            if (const long unit = hex4(text, i + 1); unit >= 0) {
                i += 4;
                if (lone_surrogate(text, i + 1, unit)) {
                    out += kReplacementCharacter;
                } else {
                    i += ZevoStd::append_json_code_unit(unit, text.data() + i + 1, text.data() + text.size(), out);
                }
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
