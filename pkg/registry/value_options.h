#pragma once
// Options that take a value, written as two words ("--title text") or one
// ("--title=text"), as the registry commands read them.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/commands.h"

namespace ZevoPkg {

// When args[i] is `option` or begins with `option` and "=": 1 with `value`
// set (i moved onto the value word of the two-word form); -1 after printing
// `missing` when the two-word form is the last word; 0 for any other word.
int take_value_option(const Args& args, std::size_t& i, std::string_view option, std::string& value,
                      std::string_view missing);

// True when `word` is one of `words` exactly.
inline bool word_is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (word == w) return true;
    return false;
}

}  // namespace ZevoPkg
