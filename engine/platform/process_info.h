// Facts about the running process that the OS provides.
#pragma once

#include <string>

// Absolute path of the running executable, or "" when the OS cannot tell.
std::string zevo_current_executable_path();

// The process id of this engine.
long zevo_process_id() noexcept;
