/*
 * Scans the words from index 2 and stops at the first help word or surplus name, so whichever
 * comes first decides the exit status.
 */
#include "core/name_flag_options.h"

#include <iostream>

#include "core/console_lines.h"

namespace ZevoPkg {

int read_name_flag_options(const Args& args, const NameFlagCommand& command, std::string& name, bool& json) {
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << command.usage_line << '\n';
            return 0;
        } else if (!name.empty()) {
            err(command.second_error);
            return 1;
        } else {
            // Unknown words land here too, even those starting with a dash.
            name = a;
        }
    }
    return -1;
}

}  // namespace ZevoPkg
