// Process-wide settings the engine's entry makes for the async runtime: the
// program to start for isolated sub-programs and the isolated-child mark.
#pragma once

#include <atomic>
#include <string>

namespace ZevoStd {

// Stores the engine's own program path. On Linux the running executable is
// taken from /proc/self/exe, so a relative or PATH-found argv[0] still
// starts this same binary; `argv0` is the fallback.
void set_runtime_executable(const std::string& argv0);
std::string runtime_executable();

// True in an isolated child (ZEVO_ASYNC_CHILD present at start-up).
std::atomic<bool>& async_isolated_child_storage();

}  // namespace ZevoStd
