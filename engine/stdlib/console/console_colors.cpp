/*
 * Turns colour and style names into terminal codes, codes into escape sequences, and strips such
 * sequences from text again. Names are normalized first and then looked up in two constant tables,
 * with styles falling back to foreground colours. The resulting codes are joined into one sequence
 * by a separate step, so callers can collect several before writing any. No state is kept between
 * calls apart from a compiled pattern.
 */
#include "stdlib/console/console_colors.h"

#include <memory>

#include "base/regex_wrapper.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

struct ColorName {
    std::string_view name;
    int foreground;
};

// Background codes are the foreground code plus 10 throughout.
constexpr ColorName kColors[] = {
    {"reset", 39},          {"default", 39},      {"none", 39},          {"black", 30},
    {"red", 31},            {"green", 32},        {"yellow", 33},        {"blue", 34},
    {"magenta", 35},        {"purple", 35},       {"cyan", 36},          {"white", 37},
    {"gray", 90},           {"grey", 90},         {"brightblack", 90},   {"brightred", 91},
    {"brightgreen", 92},    {"brightyellow", 93}, {"brightblue", 94},    {"brightmagenta", 95},
    {"brightpurple", 95},   {"brightcyan", 96},   {"brightwhite", 97},
};

struct StyleName {
    std::string_view name;
    int code;
};

constexpr StyleName kStyles[] = {
    {"reset", 0},  {"default", 0}, {"normal", 0}, {"bold", 1},   {"dim", 2},     {"faint", 2},         {"italic", 3},
    {"underline", 4}, {"blink", 5}, {"inverse", 7}, {"invert", 7}, {"hidden", 8}, {"strike", 9}, {"strikethrough", 9},
};

}  // namespace

// "Bright_Red" and "bright-red" both become "brightred". Table names must be written in this form,
// lower case without separators, or they can never match. Bytes outside A to Z are kept as they
// are.
std::string console_normalize_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    }
    return out;
}

// code is written only on success. "red" gives 31, or 41 as a background.
bool console_try_color_code(std::string_view name, bool background, int& code) {
    const std::string key = console_normalize_name(name);
    for (const ColorName& c : kColors) {
        if (c.name == key) {
            code = background ? c.foreground + 10 : c.foreground;
            return true;
        }
    }
    return false;
}

void console_add_style_code(std::string_view name, std::vector<int>& codes, int line) {
    const std::string key = console_normalize_name(name);
    // Styles are tried first, so "reset" gives 0 here although it is 39 as a colour. "none" is
    // only in the colour table and gives 39.
    for (const StyleName& s : kStyles) {
        if (s.name == key) {
            codes.push_back(s.code);
            return;
        }
    }
    int code = 0;
    if (!console_try_color_code(key, false, code)) {
        throw JitThrow("console_style(): unknown ANSI style or color '" + std::string(name) + "'", line);
    }
    codes.push_back(code);
}

std::string console_ansi_sequence(const std::vector<int>& codes) {
    // No codes must give no sequence, because "\x1b[m" with nothing inside means a full reset.
    if (codes.empty()) return {};
    std::string out = "\x1b[";
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) out.push_back(';');
        out += std::to_string(codes[i]);
    }
    out.push_back('m');
    return out;
}

std::string console_strip_ansi_text(const std::string& text) {
    // Compiled once; the pattern is fixed, so compiling cannot fail.
    static const std::shared_ptr<const Regex> re = Regex::compile("\\x1b\\[[0-9;?]*[\\x20-\\x2f]*[\\x40-\\x7e]");
    if (text.find('\x1b') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    RegexMatches matches(*re, text);
    std::size_t kept = 0;
    // Copies the stretches between matches. In "a\x1b[31mb" the match spans bytes 1 to 6, so "a"
    // is copied, kept becomes 6 and the tail "b" follows after the loop.
    while (matches.next()) {
        out.append(text, kept, matches.begin() - kept);
        kept = matches.end();
    }
    out.append(text, kept, std::string::npos);
    return out;
}

}  // namespace ZevoStd
