// Method names of the built-in string, array and dictionary methods.
//
// Every method call of a script passes through this lookup, so it is a
// switch on the name's length and first byte followed by one memcmp: no
// string is built and nothing is hashed. Spellings that are synonyms for
// every receiver kind share one id; spellings whose meaning differs between
// kinds (`find`, `index`, `includes`) keep their own id and each receiver
// decides what it does with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace BuiltinMethods {

enum class MethodId : std::uint8_t {
    None,
    Len,         // len size length
    Push,        // push append
    Pop,
    Shift,
    Unshift,
    Includes,    // includes (arrays only)
    Contains,    // contains has
    IndexOf,     // index_of indexOf
    Index,       // index (strings only)
    Find,        // arrays: first match of a predicate; strings: offset
    Map,
    Filter,
    Reduce,
    Each,
    Reverse,
    Sort,
    Join,
    Slice,
    Concat,
    Flat,
    Keys,
    Values,
    Delete,      // delete remove
    Upper,
    Lower,
    Trim,
    Split,
    Replace,
    StartsWith,  // startsWith starts_with startswith
    EndsWith,    // endsWith ends_with endswith
    Sub,         // sub substr substring
    ToNum,       // to_num tonumber
    Repeat,
};

namespace detail {
template <std::size_t N>
constexpr bool is(const char* s, const char (&lit)[N]) noexcept {
    // The length was already matched by the caller's switch.
    return std::char_traits<char>::compare(s, lit, N - 1) == 0;
}
}  // namespace detail

constexpr MethodId lookup_method(std::string_view name) noexcept {
    using detail::is;
    const char* s = name.data();
    switch (name.size()) {
    case 3:
        switch (s[0]) {
        case 'l': return is(s, "len") ? MethodId::Len : MethodId::None;
        case 'p': return is(s, "pop") ? MethodId::Pop : MethodId::None;
        case 'h': return is(s, "has") ? MethodId::Contains : MethodId::None;
        case 'm': return is(s, "map") ? MethodId::Map : MethodId::None;
        case 's': return is(s, "sub") ? MethodId::Sub : MethodId::None;
        default: return MethodId::None;
        }
    case 4:
        switch (s[0]) {
        case 's':
            if (is(s, "size")) return MethodId::Len;
            return is(s, "sort") ? MethodId::Sort : MethodId::None;
        case 'p': return is(s, "push") ? MethodId::Push : MethodId::None;
        case 'e': return is(s, "each") ? MethodId::Each : MethodId::None;
        case 'f':
            if (is(s, "find")) return MethodId::Find;
            return is(s, "flat") ? MethodId::Flat : MethodId::None;
        case 'j': return is(s, "join") ? MethodId::Join : MethodId::None;
        case 'k': return is(s, "keys") ? MethodId::Keys : MethodId::None;
        case 't': return is(s, "trim") ? MethodId::Trim : MethodId::None;
        default: return MethodId::None;
        }
    case 5:
        switch (s[0]) {
        case 's':
            if (is(s, "shift")) return MethodId::Shift;
            if (is(s, "slice")) return MethodId::Slice;
            return is(s, "split") ? MethodId::Split : MethodId::None;
        case 'u': return is(s, "upper") ? MethodId::Upper : MethodId::None;
        case 'l': return is(s, "lower") ? MethodId::Lower : MethodId::None;
        case 'i': return is(s, "index") ? MethodId::Index : MethodId::None;
        default: return MethodId::None;
        }
    case 6:
        switch (s[0]) {
        case 'l': return is(s, "length") ? MethodId::Len : MethodId::None;
        case 'a': return is(s, "append") ? MethodId::Push : MethodId::None;
        case 'f': return is(s, "filter") ? MethodId::Filter : MethodId::None;
        case 'r':
            if (is(s, "reduce")) return MethodId::Reduce;
            if (is(s, "remove")) return MethodId::Delete;
            return is(s, "repeat") ? MethodId::Repeat : MethodId::None;
        case 'c': return is(s, "concat") ? MethodId::Concat : MethodId::None;
        case 'v': return is(s, "values") ? MethodId::Values : MethodId::None;
        case 'd': return is(s, "delete") ? MethodId::Delete : MethodId::None;
        case 's': return is(s, "substr") ? MethodId::Sub : MethodId::None;
        case 't': return is(s, "to_num") ? MethodId::ToNum : MethodId::None;
        default: return MethodId::None;
        }
    case 7:
        switch (s[0]) {
        case 'u': return is(s, "unshift") ? MethodId::Unshift : MethodId::None;
        case 'r':
            if (is(s, "reverse")) return MethodId::Reverse;
            return is(s, "replace") ? MethodId::Replace : MethodId::None;
        case 'i': return is(s, "indexOf") ? MethodId::IndexOf : MethodId::None;
        default: return MethodId::None;
        }
    case 8:
        switch (s[0]) {
        case 'i':
            if (is(s, "includes")) return MethodId::Includes;
            return is(s, "index_of") ? MethodId::IndexOf : MethodId::None;
        case 'c': return is(s, "contains") ? MethodId::Contains : MethodId::None;
        case 'e':
            return is(s, "endsWith") || is(s, "endswith") ? MethodId::EndsWith : MethodId::None;
        case 't': return is(s, "tonumber") ? MethodId::ToNum : MethodId::None;
        default: return MethodId::None;
        }
    case 9:
        switch (s[0]) {
        case 's': return is(s, "substring") ? MethodId::Sub : MethodId::None;
        case 'e': return is(s, "ends_with") ? MethodId::EndsWith : MethodId::None;
        default: return MethodId::None;
        }
    case 10:
        return is(s, "startsWith") || is(s, "startswith") ? MethodId::StartsWith : MethodId::None;
    case 11:
        return is(s, "starts_with") ? MethodId::StartsWith : MethodId::None;
    default:
        return MethodId::None;
    }
}

}  // namespace BuiltinMethods
