#pragma once
// What the doctor asks of the system: programs along PATH, looked up in
// process (no shell), and the folder of the running program.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace ZevoPkg {

// Whether PATH holds an executable regular file of that name. An empty name,
// or one holding a double quote, '&', '|', '<', '>', CR or LF, is refused.
bool command_available(const std::string& name);
// The first name command_available accepts, else "".
std::string doctor_first_available_command(std::initializer_list<const char*> names);
// "pwsh", else "powershell", else "".
std::string doctor_powershell_command();

// Every executable regular file of that name along PATH, in PATH order, as
// absolute normal paths, each once; refused names give none.
std::vector<std::string> doctor_command_sources(const std::string& name);
// Whether a launcher source is the engine itself, or sits in a folder that
// holds the engine.
bool doctor_source_looks_like_zevo_command(const std::string& source);

// The running program's folder; empty when the system cannot tell.
std::filesystem::path current_executable_dir();

}  // namespace ZevoPkg
