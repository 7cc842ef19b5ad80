#pragma once
// The entry of zevopkg: one command per run, chosen by the word after the
// program name.

#include "core/commands.h"

namespace ZevoPkg {

// The arguments as the process got them; a missing entry reads as "".
Args command_line_args(int argc, char** argv);

// Runs the command named by argv[1] and returns the exit status. A standard
// exception that escapes the command is reported as "[error] " + what() and
// gives 1.
int zevopkg_main(int argc, char** argv);

// The usage text on standard output.
void usage();

// lock's options: -1 with the report path (empty: none) to go on, else the
// exit status after a usage line or an error.
int lock_options(const Args& args, std::string& report);

// The commands whose options the entry reads itself, from args[2] on.
int entry_lock(const Args& args);
int entry_resolve(const Args& args);
int entry_tree(const Args& args);
int entry_why(const Args& args);
int entry_list(const Args& args);

}  // namespace ZevoPkg
