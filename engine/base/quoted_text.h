// Double-quoted text with the five escapes that INI values, the profile
// report and the debug protocol share: tab, line feed, carriage return,
// quote and backslash. Every other byte, control bytes included, is copied
// as it is (unlike a full JSON string escaper).
#pragma once

#include <string>
#include <string_view>

namespace ZevoStd {

inline void append_quoted_text(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c; break;
        }
    }
    out += '"';
}

}  // namespace ZevoStd
