#include "core/one_word_options.h"

#include <iostream>

#include "core/console_lines.h"

namespace ZevoPkg {

int read_one_word_options(const Args& args, const OneWordCommand& command, OneWordOptions& options) {
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            if (i + 1 >= args.size()) {
                err(command.json_error);
                return 1;
            }
            options.report = args[++i];
        } else if (arg.rfind("--json=", 0) == 0) {
            if (arg.size() == 7) {
                err(command.json_error);
                return 1;
            }
            options.report = arg.substr(7);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << command.usage_line << '\n';
            return 0;
        } else if (options.has_word) {
            err(command.second_error);
            return 1;
        } else {
            options.word = arg;
            options.has_word = true;
        }
    }
    return -1;
}

}  // namespace ZevoPkg
