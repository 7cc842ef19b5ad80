/*
 * Sorts a command's words into options, --json, help and positional words. Each option is tried in
 * turn and writes its value through a pointer, and what is left goes to the caller's function. The
 * result is -1 to go on, or the exit status.
 */
#include "registry/command_words.h"

#include <iostream>

#include "core/console_lines.h"

namespace ZevoPkg {

namespace {

// 1 when args[i] gave the option its value (i moved onto the value word of
// the two-word form), -1 after the missing-value error, 0 for another word.
int take_value_option(const Args& args, std::size_t& i, const ValueOption& o) {
    const std::string_view word = args[i];
    if (word == o.option) {
        if (i + 1 >= args.size()) {
            err(o.missing);
            return -1;
        }
        *o.value = args[++i];
        return 1;
    }
    // The '=' must follow directly, so "--titles" is not taken for --title, while "--title=" gives
    // an empty value. The size test keeps the index inside the word.
    if (word.size() > o.option.size() && word.substr(0, o.option.size()) == o.option && word[o.option.size()] == '=') {
        *o.value = word.substr(o.option.size() + 1);
        return 1;
    }
    return 0;
}

}  // namespace

int read_option_words(const Args& args, std::initializer_list<ValueOption> options, std::string_view usage,
                      bool& json, const std::function<int(const std::string&)>& positional) {
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
            continue;
        }
        int taken = 0;
        for (const ValueOption& o : options)
            if ((taken = take_value_option(args, i, o)) != 0) break;
        if (taken < 0) return 1;
        if (taken > 0) continue;
        // Tested after the options, so in "--title --help" the second word is the title.
        if (args[i] == "--help" || args[i] == "-h") {
            std::cout << usage;
            return 0;
        }
        if (positional(args[i]) != 0) return 1;
    }
    return -1;
}

int read_command_words(const Args& args, std::string_view usage, bool& json, std::vector<std::string>& positional,
                       const char* one_word_error) {
    return read_option_words(args, {}, usage, json, [&](const std::string& word) {
        if (!one_word_error) {
            positional.push_back(word);
        } else if (!positional.empty() && !positional[0].empty()) {
            err(one_word_error);
            return 1;
        } else {
            positional.assign(1, word);
        }
        return 0;
    });
}

}  // namespace ZevoPkg
