/*
 * Reads the words after the command into a path, a report option and one mode switch. Each word is
 * tried as the report option, then as one of the caller's mode words, then as help, and what is
 * left is the path. The mode words come in as a list, so commands with different switches share
 * this loop.
 */
#include "tools/source_options.h"

#include <iostream>

#include "core/console_lines.h"
#include "core/one_word_options.h"

namespace ZevoPkg {

namespace {

bool take_mode_word(const std::string& arg, std::initializer_list<ModeWord> mode_words, bool& mode) {
    for (const ModeWord& m : mode_words) {
        if (arg == m.word) {
            mode = m.value;
            return true;
        }
    }
    return false;
}

}  // namespace

int read_source_tool_options(const Args& args, const SourceToolCommand& command,
                             std::initializer_list<ModeWord> mode_words, bool& mode, SourceToolOptions& options) {
    bool has_path = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const int taken = take_report_option(args, i, options.report, command.json_error);
        if (taken < 0) return 1;
        if (taken > 0 || take_mode_word(arg, mode_words, mode)) continue;
        if (arg == "--help" || arg == "-h") {
            std::cout << command.usage_line << '\n';
            return 0;
        }
        // A flag of its own is needed because an empty word also counts as the path, which
        // options.path alone could not show.
        if (has_path) {
            err(command.second_error);
            return 1;
        }
        options.path = arg;
        has_path = true;
    }
    return -1;
}

}  // namespace ZevoPkg
