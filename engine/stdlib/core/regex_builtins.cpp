// regex_match, regex_split, regex_escape, regex_capture, regex_captures,
// regex_find_all and regex_replace, on the shared pattern cache.

#include <string>
#include <string_view>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "base/regex_wrapper.h"
#include "stdlib/core/text_math_builtins.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Runs the script's regex functions over text. Apart from escaping, which only walks characters,
// each builtin checks its arguments, gets a compiled pattern from pattern_arg, and steps a
// RegexMatches cursor with next(), turning the matches into a boolean, a string, nil or an array.
// A RegexError, whether from compiling or from matching, ends up in regex_failure, which rethrows
// it as a JitThrow carrying the builtin's name and the script line. The cursor reads the pattern
// and the text in place, so both must outlive it.
[[noreturn]] void regex_failure(const char* name, const RegexError& e, int line) {
    std::string msg = name;
    msg += "(): ";
    msg += e.what();
    throw JitThrow(std::move(msg), line);
}

// The caller keeps the returned shared_ptr in a local, which holds the compiled pattern alive for
// as long as a RegexMatches uses it. No return follows the catch because regex_failure never comes
// back.
std::shared_ptr<const Regex> pattern_arg(const char* name, const Value& v, int index, int line) {
    const std::string& pattern = need_str_ref(name, v, index, line);
    try {
        return cached_regex(pattern);
    } catch (const RegexError& e) {
        regex_failure(name, e, line);
    }
}

// Copies the characters, so a result string does not depend on the subject text or the cursor it
// was cut from.
Value piece(std::string_view s) { return Value::string(std::string(s)); }

// The array index equals the group number, with the whole match at 0. A group that took no part
// becomes nil instead of being skipped, which keeps later groups in place: (a)|(b) on "b" leaves
// nil at index 1.
Value groups_of(const RegexMatches& m) {
    GCArray* groups = GC::allocate<GCArray>();
    groups->elements.reserve(m.group_count());
    for (std::size_t g = 0; g < m.group_count(); ++g)
        groups->elements.push_back(m.matched(g) ? piece(m.group(g)) : Value::nil());
    return Value::object(groups);
}

// Appends the replacement with $$, $&, $`, $', $n and $nn expanded.
// `before` is the text between the previous match and this one.
void expand_replacement(std::string& out, std::string_view repl, const RegexMatches& m, std::string_view subject,
                        std::string_view before) {
    for (std::size_t i = 0; i < repl.size(); ++i) {
        char c = repl[i];
        // A '$' that ends the replacement has nothing to select and is copied as it is.
        if (c != '$' || i + 1 >= repl.size()) {
            out.push_back(c);
            continue;
        }
        char n = repl[i + 1];
        if (n == '$') {
            out.push_back('$');
            ++i;
        } else if (n == '&') {
            out.append(m.group(0));
            ++i;
        } else if (n == '`') {
            out.append(before);
            ++i;
        } else if (n == '\'') {
            out.append(subject.substr(m.end(0)));
            ++i;
        } else if (n >= '0' && n <= '9') {
            // Takes a second digit whenever there is one, so $12 means group 12 and never group 1
            // followed by a 2. Write $012 for that: it reads 01, then copies the 2.
            std::size_t group = static_cast<std::size_t>(n - '0');
            ++i;
            if (i + 1 < repl.size() && repl[i + 1] >= '0' && repl[i + 1] <= '9') {
                group = group * 10 + static_cast<std::size_t>(repl[i + 1] - '0');
                ++i;
            }
            // A group that did not take part in the match adds nothing.
            if (m.matched(group)) out.append(m.group(group));
        } else {
            // Only the '$' is written and i stays on it, so the next pass copies the character
            // after it: $x comes out as $x.
            out.push_back('$');
        }
    }
}

constexpr bool needs_escape(char c) noexcept {
    switch (c) {
        case '\\': case '.': case '^': case '$': case '|': case '(': case ')':
        case '[': case ']': case '{': case '}': case '*': case '+': case '?':
            return true;
        default:
            return false;
    }
}

// The counts in each row are checked before the body runs, which is why the bodies index args
// directly and leave argc unnamed. Lowering a minimum here would let a body read past its
// arguments.
constexpr BuiltinEntry kEntries[] = {
    named<"regex_match", b_regex_match, 2, 2>("regex_match(text, pattern)",
        "Checks whether a regex pattern matches anywhere in text."),
    named<"regex_split", b_regex_split, 2, 2>("regex_split(text, pattern)",
        "Splits text at every regex match."),
    named<"regex_escape", b_regex_escape, 1, 1>("regex_escape(text)",
        "Escapes regex metacharacters so text matches literally."),
    named<"regex_capture", b_regex_capture, 2, 2>("regex_capture(text, pattern)",
        "Returns the first regex match plus capture groups, or nil."),
    named<"regex_captures", b_regex_captures, 2, 2>("regex_captures(text, pattern)",
        "Returns the capture groups of every regex match."),
    named<"regex_find_all", b_regex_find_all, 2, 2>("regex_find_all(text, pattern)",
        "Returns every regex match in text."),
    named<"regex_replace", b_regex_replace, 3, 3>("regex_replace(text, pattern, replacement)",
        "Replaces every regex match in text."),
};

}  // namespace

// The pattern is checked and compiled before the text is looked at, so a bad pattern is reported
// first. One next() is enough, as the search stops at the first match.
Value b_regex_match(const char* self, const Value* args, int, int line) {
    auto re = pattern_arg(self, args[1], 1, line);
    std::string_view text = need_str_ref(self, args[0], 0, line);
    try {
        RegexMatches m(*re, text);
        return Value::boolean(m.next());
    } catch (const RegexError& e) {
        regex_failure(self, e, line);
    }
}

Value b_regex_split(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    auto re = pattern_arg(self, args[1], 1, line);
    GCArray* out = GC::allocate<GCArray>();
    try {
        RegexMatches m(*re, text);
        std::size_t last = 0;
        bool any = false;
        while (m.next()) {
            any = true;
            out->elements.push_back(piece(text.substr(last, m.begin() - last)));
            last = m.end();
        }
        // Adds the tail after the last match, but not an empty one: "a,b," split at "," gives "a"
        // and "b", while ",a" does keep its empty first piece. Without a match the whole text is
        // the only piece, even when it is empty.
        if (!any || last < text.size()) out->elements.push_back(piece(text.substr(any ? last : 0)));
    } catch (const RegexError& e) {
        regex_failure(self, e, line);
    }
    return Value::object(out);
}

// Works byte by byte, which leaves UTF-8 text intact because the escaped characters are all ASCII.
// The reserve covers the unescaped length, so the string may still grow.
Value b_regex_escape(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (needs_escape(c)) out.push_back('\\');
        out.push_back(c);
    }
    return Value::string(std::move(out));
}

Value b_regex_capture(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    auto re = pattern_arg(self, args[1], 1, line);
    try {
        RegexMatches m(*re, text);
        if (!m.next()) return Value::nil();
        return groups_of(m);
    } catch (const RegexError& e) {
        regex_failure(self, e, line);
    }
}

// One inner array per match, in text order. No match gives an empty array, where regex_capture
// gives nil.
Value b_regex_captures(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    auto re = pattern_arg(self, args[1], 1, line);
    GCArray* out = GC::allocate<GCArray>();
    try {
        RegexMatches m(*re, text);
        while (m.next()) out->elements.push_back(groups_of(m));
    } catch (const RegexError& e) {
        regex_failure(self, e, line);
    }
    return Value::object(out);
}

Value b_regex_find_all(const char* self, const Value* args, int, int line) {
    std::string_view text = need_str_ref(self, args[0], 0, line);
    auto re = pattern_arg(self, args[1], 1, line);
    GCArray* out = GC::allocate<GCArray>();
    try {
        RegexMatches m(*re, text);
        while (m.next()) out->elements.push_back(piece(m.group(0)));
    } catch (const RegexError& e) {
        regex_failure(self, e, line);
    }
    return Value::object(out);
}

Value b_regex_replace(const char* self, const Value* args, int, int line) {
    auto re = pattern_arg(self, args[1], 1, line);
    std::string_view repl = need_str_ref(self, args[2], 2, line);
    std::string_view text = need_str_ref(self, args[0], 0, line);
    std::string out;
    out.reserve(text.size());
    try {
        RegexMatches m(*re, text);
        std::size_t last = 0;
        // With [0-9] replaced by <$&> in "a1b2", the first pass appends "a" and "<1>" and sets
        // last to 2, the second appends "b" and "<2>", giving "a<1>b<2>".
        while (m.next()) {
            std::string_view before = text.substr(last, m.begin() - last);
            out.append(before);
            expand_replacement(out, repl, m, text, before);
            last = m.end();
        }
        // Without a match last is still 0, so this copies the text unchanged.
        out.append(text.substr(last));
    } catch (const RegexError& e) {
        regex_failure(self, e, line);
    }
    return Value::string(std::move(out));
}

// The list in modules_list.cpp builds this function's name from its regex row, so the two must be
// renamed together.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> regex_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
