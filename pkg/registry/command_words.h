#pragma once
// The command lines of the registry commands: "--json", "-h"/"--help",
// options that take a value, written as two words ("--title text") or one
// ("--title=text"), and positional words.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands.h"

namespace ZevoPkg {

struct ValueOption {
    std::string_view option;   // "--title"
    std::string_view missing;  // the error when the two-word form is the last word
    std::string* value;        // a later one replaces an earlier one
};

// Reads args[2..] in order: "--json" sets `json`; a word naming one of
// `options` sets its value; "--help" or "-h" prints `usage` and gives 0 at
// once; every other word goes to `positional`, which gives 1 (after its own
// error line) to end the scan. 1 after a missing value; -1 to go on.
int read_option_words(const Args& args, std::initializer_list<ValueOption> options, std::string_view usage,
                      bool& json, const std::function<int(const std::string&)>& positional);

// read_option_words without value options, every positional word kept in
// `positional`; with `one_word_error`, at most one is kept: another while a
// non-empty one is held prints that error and gives 1.
int read_command_words(const Args& args, std::string_view usage, bool& json, std::vector<std::string>& positional,
                       const char* one_word_error = nullptr);

// True when `word` is one of `words` exactly.
inline bool word_is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (word == w) return true;
    return false;
}

}  // namespace ZevoPkg
