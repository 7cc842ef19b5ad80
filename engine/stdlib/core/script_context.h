#pragma once
// What a running script knows of its own start: its path and the arguments
// that followed it. The driver sets both once, before a run (the REPL sets an
// empty name and no arguments); argv, argc and script_name only read them.

#include <string>
#include <vector>

namespace ZevoStd {

// Process-wide storage, created on first use, empty until first set. Only
// set_script_context writes it, and only before a run, so the script thread
// reads it without a lock.
std::string& script_name_storage();
std::vector<std::string>& script_args_storage();

// Replaces the stored name and arguments with copies.
void set_script_context(const std::string& name, const std::vector<std::string>& args);

}  // namespace ZevoStd
