/*
 * Matches one word against one option and moves the caller's index only when the value is a word
 * of its own, so the caller's loop step then passes over it.
 */
#include "registry/value_options.h"

#include "core/console_lines.h"

namespace ZevoPkg {

int take_value_option(const Args& args, std::size_t& i, std::string_view option, std::string& value,
                      std::string_view missing) {
    const std::string_view word = args[i];
    if (word == option) {
        if (i + 1 >= args.size()) {
            err(missing);
            return -1;
        }
        value = args[++i];
        return 1;
    }
    // Requiring "=" right after the option keeps "--titles=x" from being read as "--title".
    if (word.size() > option.size() && word.substr(0, option.size()) == option && word[option.size()] == '=') {
        value = word.substr(option.size() + 1);
        return 1;
    }
    return 0;
}

}  // namespace ZevoPkg
