// Colour and style builtins. The sequences are produced whether or not
// standard output is a terminal; scripts that want plain text strip them.

#include <iostream>
#include <string>
#include <vector>

#include "base/regex_wrapper.h"
#include "stdlib/console/console_colors.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Code 0 clears every colour and style at once, not just the ones a builtin here has set.
constexpr const char* kReset = "\x1b[0m";

// The codes of a foreground name at fg_index and an optional background at
// the next index (absent or nil means none), failing in the name's builtin.
std::vector<int> color_codes(const char* name, const Value* args, int argc, int fg_index, int line) {
    // Codes are gathered in a local vector and returned only when both names are known, so a bad
    // background never leaves a half-applied colour. The foreground comes first: "red" on "blue"
    // gives 31, 44.
    std::vector<int> codes;
    const std::string& fg = need_str_ref(name, args[fg_index], fg_index, line);
    int code = 0;
    if (!console_try_color_code(fg, false, code)) {
        throw JitThrow(std::string(name) + "(): unknown foreground color '" + fg + "'", line);
    }
    codes.push_back(code);
    const int bg_index = fg_index + 1;
    if (argc > bg_index && !args[bg_index].is_nil()) {
        const std::string& bg = need_str_ref(name, args[bg_index], bg_index, line);
        if (!console_try_color_code(bg, true, code)) {
            throw JitThrow(std::string(name) + "(): unknown background color '" + bg + "'", line);
        }
        codes.push_back(code);
    }
    return codes;
}

// Colouring "hi" red gives "\x1b[31mhi\x1b[0m". The closing reset is added even when codes is
// empty, and since it clears everything, text wrapped inside other wrapped text also ends the
// outer colour.
std::string wrapped(const std::vector<int>& codes, const Value& text) {
    std::string out = console_ansi_sequence(codes);
    text.append_to(out);
    out += kReset;
    return out;
}

// The flush makes a colour change reach the output at once, even when no line feed follows.
// Writing by length keeps any zero bytes in the text.
void write_flushed(const std::string& text) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
}

Value b_console_color(const char* self, const Value* args, int argc, int line) {
    return Value::string(wrapped(color_codes(self, args, argc, 1, line), args[0]));
}

// Takes one name or an array of names, whose codes share a single sequence in array order. Names
// may be styles or foreground colours, so ["bold", "red"] gives "\x1b[1;31m" before the text.
Value b_console_style(const char* self, const Value* args, int, int line) {
    std::vector<int> codes;
    const Value& style = args[1];
    if (style.is_str()) {
        console_add_style_code(style.as_string()->str, codes, line);
    } else if (style.is_arr()) {
        const auto& names = style.as_array()->elements;
        // The whole array is checked for strings before any name is looked up, so ["nosuch", 5]
        // reports the non-string and not the unknown name. The second loop relies on this when it
        // calls as_string.
        for (const Value& n : names) {
            if (!n.is_str()) throw JitThrow(std::string(self) + "(): style array must contain strings", line);
        }
        for (const Value& n : names) console_add_style_code(n.as_string()->str, codes, line);
    } else {
        throw JitThrow(std::string(self) + "(): style must be a string or array of strings", line);
    }
    return Value::string(wrapped(codes, args[0]));
}

// The sequence is complete before anything is written, so an unknown colour fails without changing
// the output. Unlike console_color it adds no reset, and the colour stays until
// console_reset_color or another sequence changes it.
Value b_console_set_color(const char* self, const Value* args, int argc, int line) {
    write_flushed(console_ansi_sequence(color_codes(self, args, argc, 0, line)));
    return Value::nil();
}

Value b_console_reset_color(const char*, const Value*, int, int) {
    write_flushed(kReset);
    return Value::nil();
}

// Accepts any value by way of its display text. A RegexError is turned into a JitThrow so that the
// script gets an error with the builtin's name and line.
Value b_console_strip_ansi(const char* self, const Value* args, int, int line) {
    try {
        return Value::string(console_strip_ansi_text(args[0].to_str()));
    } catch (const RegexError& e) {
        throw JitThrow(std::string(self) + "(): " + e.what(), line);
    }
}

// Both spellings of a builtin share one function, so behaviour changes in one place, but their
// argument limits are written out separately and must be kept equal.
constexpr BuiltinEntry kEntries[] = {
    named<"console_color", b_console_color, 2, 3>("console_color(text, fg, [bg])",
        "Wraps text in ANSI foreground and background color escapes."),
    alias<"console_colour", "console_color", b_console_color, 2, 3>("console_colour(text, fg, [bg])",
        "Alias for console_color(text, fg, [bg])."),
    named<"console_style", b_console_style, 2, 2>("console_style(text, style)",
        "Wraps text in ANSI escapes for one or more style names."),
    named<"console_set_color", b_console_set_color, 1, 2>("console_set_color(fg, [bg])",
        "Switches the console output color until it is reset."),
    alias<"console_set_colour", "console_set_color", b_console_set_color, 1, 2>("console_set_colour(fg, [bg])",
        "Alias for console_set_color(fg, [bg])."),
    named<"console_reset_color", b_console_reset_color, 0, 0>("console_reset_color()",
        "Resets console colors and styles."),
    alias<"console_reset_colour", "console_reset_color", b_console_reset_color, 0, 0>("console_reset_colour()",
        "Alias for console_reset_color()."),
    named<"console_strip_ansi", b_console_strip_ansi, 1, 1>("console_strip_ansi(text)",
        "Removes ANSI escape sequences from text."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_color_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
