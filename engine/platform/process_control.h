// Looking at and ending processes the engine did not start as its own
// children (the detached local servers).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// The argument vector the process was started with, from /proc; nothing when
// the process does not exist or cannot be read. A zombie gives an empty list.
std::optional<std::vector<std::string>> zevo_process_argv(pid_t pid);

// When the process started, in clock ticks since boot (from /proc), which
// tells it from a later process given the same id; nothing when it does not
// exist.
std::optional<unsigned long long> zevo_process_start_ticks(pid_t pid);

// SIGKILL to the process group pid, else to the process pid alone; true when
// either signal was delivered.
bool zevo_kill_group_or_process(pid_t pid) noexcept;

// Waits until the process has ended (it is gone or a zombie), at most
// timeout_ms; true when it has. A SIGKILL is delivered at once but the
// process takes a moment to end, and a caller that reports "stopped" must
// not find it still running.
bool zevo_wait_process_ended(pid_t pid, int timeout_ms) noexcept;
