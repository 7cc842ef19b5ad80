#pragma once
// The command line of the source tools (check, format): one path, a report
// option, mode flags of the command's own, and -h/--help. Words are read
// from the third on, in order; the first error or a help word ends the
// reading at once.

#include <initializer_list>
#include <string>

#include "core/commands.h"

namespace ZevoPkg {

struct SourceToolCommand {
    const char* usage_line;
    const char* json_error;    // "--json" last, or "--json=" with nothing after it
    const char* second_error;  // a second path
};

struct SourceToolOptions {
    std::string path;    // empty: the current folder
    std::string report;  // empty: no report
};

// A word that sets the command's one mode switch (the last such word wins).
struct ModeWord {
    const char* word;
    bool value;
};

// -1 to go on with `options` and `mode`; else the exit status, the usage
// line or error already printed.
int read_source_tool_options(const Args& args, const SourceToolCommand& command,
                             std::initializer_list<ModeWord> mode_words, bool& mode, SourceToolOptions& options);

}  // namespace ZevoPkg
