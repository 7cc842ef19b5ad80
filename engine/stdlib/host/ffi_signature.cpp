/*
 * Turns a signature text into the slot kinds, check mode and result reading that a foreign call
 * needs, and turns a raw result back into a number. A type first passes through ffi_trim_type,
 * which normalises it, and without_name, which drops a declarator name; only then is its exact
 * spelling compared. ffi_parse_signature takes the result and each parameter along that path, and
 * the FfiReturn it stores is the reading ffi_result_number expects. No state is kept and no error
 * is reported: spellings that match nothing end up as integers.
 */
#include "stdlib/host/ffi_signature.h"

#include <initializer_list>
#include <vector>

namespace ZevoStd {

namespace {

constexpr bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Upper-case letters are not covered, which holds because without_name gets text that
// ffi_trim_type has already lower-cased.
constexpr bool is_name_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Words that belong to a type, so a type ending in one names nothing.
bool is_type_word(std::string_view w) noexcept {
    static constexpr std::string_view kWords[] = {"int",  "char", "short",    "long",   "float",    "double",  "bool",
                                                  "_bool", "void", "unsigned", "signed", "const", "volatile"};
    for (std::string_view k : kWords)
        if (w == k) return true;
    // Accepts size_t, int32_t and the like without listing them, so "const size_t" keeps its last
    // word.
    return w.ends_with("_t");
}

// A normalised type without the declarator name C allows after it
// ("int minus10", "const char*s"); a lone word is always the type.
std::string_view without_name(std::string_view t) noexcept {
    // Walks back over the last word. In "int minus10" start stops at 4, just past the space, so
    // "minus10" is tested and "int" is returned.
    std::size_t start = t.size();
    while (start > 0 && is_name_char(t[start - 1])) --start;
    // Either the whole text is one word, or it ends in '*' or another character outside names;
    // both leave no name to drop.
    if (start == 0 || start == t.size()) return t;
    // No space stands beside a '*' after normalising, so the cut falls right behind the star.
    // "char*const" also becomes "char*" here.
    if (t[start - 1] == '*') return t.substr(0, start);
    if (t[start - 1] == ' ' && !is_type_word(t.substr(start))) return t.substr(0, start - 1);
    return t;
}

// The normalised type of one parameter or of the result.
std::string type_of(std::string_view raw) { return std::string(without_name(ffi_trim_type(std::string(raw)))); }

bool is_string_type(std::string_view t) noexcept { return t == "char*" || t == "const char*"; }

// The words of a normalised type, with the qualifiers that do not change
// how a value is read dropped and "unsigned" noted apart.
std::vector<std::string_view> base_words(std::string_view t, bool& is_unsigned) {
    // The views point into the text behind t, so that string must outlive them; ffi_return_of
    // holds it in a local.
    std::vector<std::string_view> words;
    is_unsigned = false;
    while (!t.empty()) {
        const std::size_t space = t.find(' ');
        const std::string_view w = t.substr(0, space);
        t = space == std::string_view::npos ? std::string_view{} : t.substr(space + 1);
        // "const unsigned short int" leaves {"short", "int"} with is_unsigned set.
        if (w == "unsigned") is_unsigned = true;
        else if (w != "const" && w != "volatile" && w != "signed") words.push_back(w);
    }
    return words;
}

bool words_are(const std::vector<std::string_view>& words, std::initializer_list<std::string_view> want) {
    if (words.size() != want.size()) return false;
    std::size_t i = 0;
    for (std::string_view w : want)
        if (words[i++] != w) return false;
    return true;
}

}  // namespace

std::string ffi_trim_type(std::string text) {
    std::string out;
    out.reserve(text.size());
    // Whitespace only sets this flag, and the space is written when a later character arrives, so
    // leading and trailing runs vanish.
    bool pending_space = false;
    for (char c : text) {
        if (is_space(c)) {
            pending_space = true;
            continue;
        }
        // A space is kept only between two characters that are not '*'.
        if (pending_space && !out.empty() && c != '*' && out.back() != '*') out += ' ';
        pending_space = false;
        out += lower(c);
    }
    return out;
}

FfiReturn ffi_return_of(std::string_view return_text) {
    // A text result however it is spaced ("char *", "const char* name").
    const std::string t = type_of(return_text);
    if (is_string_type(t)) return FfiReturn::text;
    if (t == "void") return FfiReturn::none;
    // Other pointers, such as "int*" or "unsigned char*", are read as an address over the whole
    // register.
    if (t.find('*') != std::string::npos) return FfiReturn::i64;
    bool is_unsigned = false;
    const std::vector<std::string_view> w = base_words(t, is_unsigned);
    if (words_are(w, {"float"})) return FfiReturn::f32;
    if (words_are(w, {"double"})) return FfiReturn::f64;
    // No words left means only qualifiers were given: "unsigned" alone is u32, while "signed" or
    // an empty text is i32.
    if (w.empty() || words_are(w, {"int"})) return is_unsigned ? FfiReturn::u32 : FfiReturn::i32;
    if (words_are(w, {"short"}) || words_are(w, {"short", "int"})) return is_unsigned ? FfiReturn::u16 : FfiReturn::i16;
    if (words_are(w, {"char"})) return is_unsigned ? FfiReturn::u8 : FfiReturn::i8;
    if (w.size() == 1) {
        const std::string_view n = w[0];
        if (n == "bool" || n == "_bool") return FfiReturn::boolean;
        if (n == "int32_t") return FfiReturn::i32;
        if (n == "uint32_t") return FfiReturn::u32;
        if (n == "int16_t") return FfiReturn::i16;
        if (n == "uint16_t") return FfiReturn::u16;
        if (n == "int8_t") return FfiReturn::i8;
        if (n == "uint8_t") return FfiReturn::u8;
    }
    // long, long long, size_t, intptr_t, int64_t and every unknown name keep
    // all 64 bits.
    return FfiReturn::i64;
}

FfiSignature ffi_parse_signature(std::string_view text) {
    FfiSignature sig;
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    // Without a '(' open is npos and substr takes the whole text, so "double" alone yields an f64
    // result and no parameters.
    sig.ret = ffi_return_of(text.substr(0, open));

    auto add = [&sig](std::string_view raw) {
        const std::string t = type_of(raw);
        const bool is_string = is_string_type(t);
        const bool is_double = t == "double";
        const bool is_float = t == "float";
        sig.has_string = sig.has_string || is_string;
        sig.has_floating = sig.has_floating || is_double || is_float;
        // Parameters past kFfiMaxArgs raise only the count and the flags, so param_count must be
        // compared with that limit before it is used to index the arrays.
        if (sig.param_count < kFfiMaxArgs) {
            sig.is_string[sig.param_count] = is_string;
            sig.kinds[sig.param_count] =
                is_double ? FfiSlotKind::f64 : is_float ? FfiSlotKind::f32 : FfiSlotKind::integer;
        }
        ++sig.param_count;
    };
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        const std::string_view list = text.substr(open + 1, close - open - 1);
        const std::string whole = ffi_trim_type(std::string(list));
        if (!whole.empty() && whole != "void") {
            std::size_t from = 0;
            for (std::size_t comma; (comma = list.find(',', from)) != std::string_view::npos; from = comma + 1)
                add(list.substr(from, comma - from));
            const std::string_view last = list.substr(from);
            // A trailing comma adds nothing, but an empty item before a comma counts: "int(int,)"
            // has one parameter, "int(int,,int)" has three.
            if (!ffi_trim_type(std::string(last)).empty()) add(last);
        }
    }

    // A parameter read as floating ("DOUBLE" normalises to "double") travels
    // in a vector register, so only the floating mode fills its slot.
    if (sig.has_string) sig.mode = FfiMode::string;
    else if (sig.has_floating || text.find("double") != std::string_view::npos ||
             text.find("float") != std::string_view::npos)
        sig.mode = FfiMode::floating;
    else sig.mode = FfiMode::integer;
    // Strings outrank floating: "int(char*, double)" is in string mode with has_floating still
    // set, so the mix stays visible. "double(int)" is floating through the text search alone.
    return sig;
}

double ffi_result_number(FfiReturn ret, const FfiResult& r) noexcept {
    switch (ret) {
    case FfiReturn::f64:
        return r.d;
    case FfiReturn::f32:
        return static_cast<double>(r.f);
    case FfiReturn::i32:
        // The unsigned cast keeps the low 32 bits and the signed one extends them: 0xFFFFFFFF
        // reads as -1 here and as 4294967295 under u32.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(r.i));
    case FfiReturn::u32:
        return static_cast<std::uint32_t>(r.i);
    case FfiReturn::i16:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(r.i));
    case FfiReturn::u16:
        return static_cast<std::uint16_t>(r.i);
    case FfiReturn::i8:
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(r.i));
    case FfiReturn::u8:
    case FfiReturn::boolean:
        // A boolean is the low byte as a number; it is not forced to 0 or 1.
        return static_cast<std::uint8_t>(r.i);
    case FfiReturn::i64:
    case FfiReturn::none:
    case FfiReturn::text:
        break;
    }
    // Read as signed, so 64 set bits give -1 even for an unsigned type. Beyond 2^53 a double can
    // no longer hold each integer exactly.
    return static_cast<double>(static_cast<std::int64_t>(r.i));
}

}  // namespace ZevoStd
