/*
 * Translates between key names and numeric codes in both directions. Names coming from scripts are
 * normalised first, then tried as a named key, a function key, and finally a single character
 * mapped to the key that types it. The reverse direction yields the one canonical name a window
 * key event is queued under, so several spellings and codes collapse into one name. Mouse button
 * names have their own small lookup, which shares the normalisation.
 */
#include "stdlib/graphics/key_names.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace ZevoStd {

namespace {

// The keys must be stored in normalised form, lower case without separators, because lookups use
// the normalised name: "Page Up" is found as "pageup".
const std::unordered_map<std::string_view, int>& key_table() {
    static const std::unordered_map<std::string_view, int> table = {
        {"space", 32},     {"enter", 13},      {"return", 13},    {"escape", 27},   {"esc", 27},
        {"tab", 9},        {"backspace", 8},   {"delete", 46},    {"del", 46},      {"insert", 45},
        {"ins", 45},       {"home", 36},       {"end", 35},       {"pageup", 33},   {"pgup", 33},
        {"pagedown", 34},  {"pgdn", 34},       {"up", 38},        {"down", 40},     {"left", 37},
        {"right", 39},     {"shift", 16},      {"lshift", 160},   {"rshift", 161},  {"ctrl", 17},
        {"control", 17},   {"lctrl", 162},     {"rctrl", 163},    {"alt", 18},      {"lalt", 164},
        {"ralt", 165},     {"mouseleft", 1},   {"mouseright", 2}, {"mousemiddle", 4},
    };
    return table;
}

// The key that types c on a US keyboard, shift state left out; 0 for none.
int us_key_of(unsigned char c) {
    switch (c) {
        case ')': return '0';
        case '!': return '1';
        case '@': return '2';
        case '#': return '3';
        case '$': return '4';
        case '%': return '5';
        case '^': return '6';
        case '&': return '7';
        case '*': return '8';
        case '(': return '9';
        // Both characters of a key share its code, so testing ":" and testing ";" ask about the
        // same physical key.
        case ';': case ':': return 0xBA;
        case '=': case '+': return 0xBB;
        case ',': case '<': return 0xBC;
        case '.': case '>': return 0xBE;
        case '/': case '?': return 0xBF;
        case '`': case '~': return 0xC0;
        case '[': case '{': return 0xDB;
        case '\\': case '|': return 0xDC;
        case ']': case '}': return 0xDD;
        case '\'': case '"': return 0xDE;
        case '\t': return 9;
        case '\r': case '\n': return 13;
        case '\b': return 8;
        case 27: return 27;
        default: return 0;
    }
}

}  // namespace

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7F would be where char is signed.
std::string zevo_key_normalise(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_') continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

int zevo_key_virtual_code(std::string_view name) {
    const std::string n = zevo_key_normalise(name);
    // A name made only of separators, such as a single space, is empty by now and counts as
    // unknown.
    if (n.empty()) return 0;
    const auto& table = key_table();
    // The table goes before the function-key test, and a name longer than one character that it
    // lacks can only be a function key.
    if (auto it = table.find(n); it != table.end()) return it->second;
    if (n.size() > 1) {
        if (n[0] != 'f') return 0;
        // As std::stoi reads it: leading blanks and a sign, digits, the rest ignored.
        const char* p = n.c_str() + 1;
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        // Rejects names with no number after the f, such as "foo", and numbers too large for a
        // long.
        if (end == p || errno != 0) return 0;
        // F1 to F24 occupy 112 to 135: "f5" gives 111 + 5 = 116, while "f0" and "f25" give 0.
        return v >= 1 && v <= 24 ? 111 + static_cast<int>(v) : 0;
    }
    const unsigned char c = static_cast<unsigned char>(n[0]);
    // Letter codes are the upper-case characters, so "a" and "A" both test 65.
    if (std::isalpha(c)) return std::toupper(c);
    if (c >= '0' && c <= '9') return c;
    return us_key_of(c);
}

// The returned view points into static strings or literals, so it stays valid after the call.
std::string_view zevo_window_key_name(int code) {
    static const std::string letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                          "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    static const std::string digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const std::string function_keys[] = {"f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",
                                                "f9",  "f10", "f11", "f12", "f13", "f14", "f15", "f16",
                                                "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24"};
    // The ranges are tested before the switch because each indexes its array by distance from the
    // first code: 'C' - 'A' = 2 picks "c".
    if (code >= 'A' && code <= 'Z') return letters[code - 'A'];
    if (code >= '0' && code <= '9') return digits[code - '0'];
    if (code >= 0x70 && code <= 0x87) return function_keys[code - 0x70];
    switch (code) {
        case 8: return "backspace";
        case 9: return "tab";
        case 13: return "enter";
        // Left and right variants are queued under the plain modifier name, although key tests can
        // tell them apart by code.
        case 16: case 160: case 161: return "shift";
        case 17: case 162: case 163: return "ctrl";
        case 18: case 164: case 165: return "alt";
        case 27: return "escape";
        case 32: return "space";
        case 33: return "pageup";
        case 34: return "pagedown";
        case 35: return "end";
        case 36: return "home";
        case 37: return "left";
        case 38: return "up";
        case 39: return "right";
        case 40: return "down";
        case 45: return "insert";
        case 46: return "delete";
        // Punctuation codes such as 0xBA end here: they can be tested as held, but a window press
        // of one queues no name.
        default: return "";
    }
}

// The codes agree with the bit positions key_or_button_down tests; 3 is skipped, which is why
// middle is 4.
int zevo_mouse_button_code(std::string_view name) {
    const std::string n = zevo_key_normalise(name);
    if (n == "left" || n == "l") return 1;
    if (n == "right" || n == "r") return 2;
    if (n == "middle" || n == "mid" || n == "m") return 4;
    if (n == "x1") return 5;
    if (n == "x2") return 6;
    return 0;
}

}  // namespace ZevoStd
