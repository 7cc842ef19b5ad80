#pragma once
// The command line shared by install and remove: one word, "--json path"
// or "--json=path" (a later one wins; an empty word after "--json" means
// no report), and -h/--help printing the usage line.

#include <string>

#include "core/commands.h"

namespace ZevoPkg {

struct OneWordCommand {
    const char* usage_line;
    const char* json_error;    // "--json" with nothing after it
    const char* second_error;  // a second word
};

struct OneWordOptions {
    std::string word;
    bool has_word = false;
    std::string report;  // empty: no report
};

// -1 to go on with `options`; otherwise the exit status (usage or error
// already printed).
int read_one_word_options(const Args& args, const OneWordCommand& command, OneWordOptions& options);

}  // namespace ZevoPkg
