#pragma once
// The command line of commands that take one optional name and a bare
// --json switch (info, yanks): -h/--help prints the usage line; an empty
// word leaves the name empty; a second non-empty name is an error.

#include <string>

#include "core/commands.h"

namespace ZevoPkg {

struct NameFlagCommand {
    const char* usage_line;
    const char* second_error;
};

// -1 to go on with `name` and `json`; otherwise the exit status (usage or
// error already printed).
int read_name_flag_options(const Args& args, const NameFlagCommand& command, std::string& name, bool& json);

}  // namespace ZevoPkg
