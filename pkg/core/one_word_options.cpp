/*
 * Reads command words from index 2 on, left to right. The report option is tried first on each
 * word, and the index is shared by reference so that a path given as its own word is stepped over
 * and not taken for the command's word.
 */
#include "core/one_word_options.h"

#include <iostream>

#include "core/console_lines.h"

namespace ZevoPkg {

bool take_json_option(const Args& args, std::size_t& i, std::string& path, bool& missing) {
    const std::string& arg = args[i];
    if (arg == "--json") {
        missing = i + 1 >= args.size();
        path = missing ? "" : args[++i];
        return true;
    }
    if (arg.rfind("--json=", 0) != 0) return false;
    path = arg.substr(7);
    missing = path.empty();
    return true;
}

int take_report_option(const Args& args, std::size_t& i, std::string& report, const char* error) {
    std::string path;
    bool missing = false;
    if (!take_json_option(args, i, path, missing)) return 0;
    // An empty word after "--json" is not reported as missing, so the path is tested as well.
    if (missing || path.empty()) {
        err(error);
        return -1;
    }
    report = path;
    return 1;
}

int read_one_word_options(const Args& args, const OneWordCommand& command, OneWordOptions& options) {
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        if (take_json_option(args, i, options.report, missing)) {
            if (missing) {
                err(command.json_error);
                return 1;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::cout << command.usage_line << '\n';
            return 0;
        } else if (options.has_word) {
            err(command.second_error);
            return 1;
        } else {
            options.word = arg;
            // Kept apart from the word's text, so an empty word also counts and a second one is
            // refused.
            options.has_word = true;
        }
    }
    return -1;
}

}  // namespace ZevoPkg
