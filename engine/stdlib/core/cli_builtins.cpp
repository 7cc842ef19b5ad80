// argv, argc, script_name and cli_parse.

#include "stdlib/core/cli_builtins.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/script_context.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"cli_parse", b_cli_parse, 1, 2>("cli_parse(text, [value_flags])",
        "Parses shell-like flags, quoted values, short options, repeated flags, and positional arguments."),
    named<"argv", b_argv, 0, 0>("argv()",
        "Returns the script arguments."),
    named<"argc", b_argc, 0, 0>("argc()",
        "Returns the number of script arguments."),
    named<"script_name", b_script_name, 0, 0>("script_name()",
        "Returns the path of the running script."),
};

// The C locale's white space, without going through the locale.
constexpr bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Shell-like words: white space separates, either quote groups up to the
// next quote of its kind, a backslash takes the next byte literally (also
// inside quotes). A quote starts a word even when nothing follows it, so
// "" and a trailing lone quote both yield an empty word; an unclosed quote
// runs to the end of the text.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    bool started = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // The backslash is tested before the quote state, so \" inside quotes adds a quote
            // instead of closing the group. A backslash that ends the text stands for itself.
            current += i + 1 < text.size() ? text[++i] : '\\';
            started = true;
        } else if (quote != 0) {
            // Closing a quote does not end the word, so a"b c"d is the single word ab cd. The
            // other kind of quote is an ordinary byte here.
            if (c == quote)
                quote = 0;
            else
                current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            started = true;
        } else if (is_space(c)) {
            // Only a started word is pushed, so runs of white space yield no empty words.
            if (started) {
                words.push_back(std::move(current));
                // A moved-from string has unspecified contents, so it is cleared before the next
                // word grows in it.
                current.clear();
                started = false;
            }
        } else {
            current += c;
            started = true;
        }
    }
    if (started) words.push_back(std::move(current));
    return words;
}

// Transparent hashing, with std::equal_to<>, lets the set be searched by string_view without
// building a string for each lookup.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// Names separated by commas and white space; empty pieces are skipped.
void add_names(std::string_view list, NameSet& names) {
    std::size_t start = 0;
    // The loop runs one step past the last byte so that the end of the list closes the final name.
    // For "o, v" the comma closes "o", the space closes an empty piece, and i == 4 closes "v".
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ',' || is_space(list[i])) {
            if (i > start) names.emplace(list.substr(start, i - start));
            start = i + 1;
        }
    }
}

// Names are given without dashes, because b_cli_parse strips them before it looks a name up. Array
// elements are split like the string form, so one element may hold several names. Dict keys are
// taken whole, and only those with a truthy value count.
NameSet value_taking_names(Value spec, int line) {
    NameSet names;
    if (spec.is_str()) {
        add_names(spec.as_string()->str, names);
    } else if (spec.is_arr()) {
        for (Value e : spec.as_array()->elements) add_names(e.to_str(), names);
    } else if (spec.is_dict()) {
        for (const auto& [key, value] : spec.as_dict()->entries)
            if (value.truthy()) names.insert(key);
    } else {
        throw JitThrow("cli_parse(): arg 2 must be a string, array, or dict of value-taking flags", line);
    }
    return names;
}

}  // namespace

bool cli_is_value_token(const std::string& word) {
    // A lone "-" counts as a value, but "--" does not, so the end-of-options mark is never taken
    // as an option's value.
    if (word.size() <= 1 || word[0] != '-') return true;
    return is_digit(word[1]) || word[1] == '.';
}

void cli_add_value(GCDict* dict, std::string name, Value value) {
    auto [it, inserted] = dict->entries.try_emplace(std::move(name), value);
    if (inserted) return;
    if (it->second.is_arr()) {
        it->second.as_array()->elements.push_back(value);
        return;
    }
    // The new array takes the old value before the entry is overwritten, which keeps the
    // occurrences in command-line order.
    GCArray* both = GC::allocate<GCArray>();
    both->elements.reserve(2);
    both->elements.push_back(it->second);
    both->elements.push_back(value);
    it->second = Value::object(both);
}

Value b_argc(const char*, const Value*, int, int) {
    return Value::number(static_cast<double>(script_args_storage().size()));
}

// A fresh array of fresh strings each call, so a script that changes what
// it got does not change what the next call returns.
Value b_argv(const char*, const Value*, int, int) {
    const std::vector<std::string>& stored = script_args_storage();
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(stored.size());
    for (const std::string& a : stored) out->elements.push_back(Value::string(a));
    return Value::object(out);
}

Value b_script_name(const char*, const Value*, int, int) {
    return Value::string(script_name_storage());
}

// Expects argc to be 1 or 2, as args[0] is read without a check. The text is split into words,
// then one pass sorts them into options, stored under their names, and positional words, gathered
// under "args".
Value b_cli_parse(const char* self, const Value* args, int argc, int line) {
    const std::string& text = need_str_ref(self, args[0], 0, line);
    NameSet takes_value;
    if (argc == 2) takes_value = value_taking_names(args[1], line);

    std::vector<std::string> words = split_words(text);
    GCDict* out = GC::allocate<GCDict>();
    GCArray* positional = GC::allocate<GCArray>();
    // Stored before the loop, so "args" exists even when no word is positional. The loop goes on
    // appending through the same pointer.
    out->entries.emplace("args", Value::object(positional));

    // The next word as this option's value, when the option takes one and
    // the word can serve as a value; consumes it.
    const std::size_t n = words.size();
    auto take_next = [&](std::string_view name, std::size_t& i, Value& value) {
        // The index is the loop's own, taken by reference, so a consumed word is skipped by the
        // next round. On false neither the index nor value has changed.
        if (i + 1 >= n || !takes_value.contains(name) || !cli_is_value_token(words[i + 1])) return false;
        value = Value::string(std::move(words[++i]));
        return true;
    };

    bool only_positional = false;
    for (std::size_t i = 0; i < n; ++i) {
        std::string& word = words[i];
        if (only_positional) {
            positional->elements.push_back(Value::string(std::move(word)));
            continue;
        }
        if (word == "--") {
            only_positional = true;
            continue;
        }
        // The length test leaves a bare "--" to the check above.
        if (word.size() > 2 && word[0] == '-' && word[1] == '-') {
            std::string_view name = std::string_view(word).substr(2);
            Value value = Value::boolean(true);
            // An equals sign is looked for first, so --no-x=1 stores "1" under "no-x" and needs no
            // entry in the value-taking names. --out= stores an empty string. The value is cut out
            // before name is shortened, as both come from the same view.
            if (std::size_t eq = name.find('='); eq != std::string_view::npos) {
                value = Value::string(std::string(name.substr(eq + 1)));
                name = name.substr(0, eq);
            } else if (name.size() > 3 && name.starts_with("no-")) {
                name = name.substr(3);
                value = Value::boolean(false);
            } else {
                // The result can be ignored: when no word is taken, value is still true.
                take_next(name, i, value);
            }
            cli_add_value(out, std::string(name), value);
            continue;
        }
        // "-", "-5" and "-.5" fail this test and end up positional.
        if (word.size() >= 2 && word[0] == '-' && !is_digit(word[1]) && word[1] != '.') {
            std::string_view group = std::string_view(word).substr(1);
            // The whole group before the sign is one name here, so -ab=1 stores "1" under "ab".
            if (std::size_t eq = group.find('='); eq != std::string_view::npos) {
                cli_add_value(out, std::string(group.substr(0, eq)), Value::string(std::string(group.substr(eq + 1))));
                continue;
            }
            Value value;
            // Only a single letter can take the next word. In -xo both letters become true, and
            // -ofile sets the five flags o, f, i, l and e.
            if (group.size() == 1 && take_next(group, i, value)) {
                cli_add_value(out, std::string(group), value);
                continue;
            }
            for (char letter : group) cli_add_value(out, std::string(1, letter), Value::boolean(true));
            continue;
        }
        positional->elements.push_back(Value::string(std::move(word)));
    }
    return Value::object(out);
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> cli_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
