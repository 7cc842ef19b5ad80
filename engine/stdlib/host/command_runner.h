// The command runners every builtin uses to start a shell command (or, for
// the cancellable one, a program by its argument vector) and collect what it
// writes. A non-zero exit status is never an error here; callers decide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stdlib/async/cancellation.h"

namespace ZevoStd {

struct CommandCapture {
    std::int32_t status = -1;  // exit code, 128 + signal, or -1 (did not start / not readable)
    std::string output;        // everything captured, in arrival order
};

// `/bin/sh -c command` on the calling thread, waiting for it. Captures
// standard output only, byte for byte; standard error is the engine's.
CommandCapture run_capture_command_status(const std::string& command);
std::string run_capture_command(const std::string& command);
// The same for a child that must not see the named variables.
std::string run_capture_command(const std::string& command, const std::vector<std::string>& drop_env);

// `/bin/sh -c command` with standard output and standard error interleaved,
// for worker threads. Throws AsyncCancelled when the token is cancelled
// (before the start or during the run), and std::runtime_error with
// "async subprocess timed out after <n> ms" (timeout_ms >= 0),
// "async command output exceeded <n> byte limit",
// "cannot establish async subprocess job isolation" (only with
// require_job_isolation), "cannot create async command pipe" or
// "cannot start async command". When it throws after the start, the command
// and everything it started have been stopped.
CommandCapture run_capture_command_cancellable_status(const std::string& command,
                                                      const AsyncCancellationToken& token,
                                                      std::uint64_t max_output_bytes, std::int64_t timeout_ms,
                                                      bool require_job_isolation);

// The same for a program started from its argument vector (argv[0] is its
// path), with extra "NAME=value" environment entries and without the
// variables named in drop_env.
CommandCapture run_capture_argv_cancellable_status(const std::vector<std::string>& argv,
                                                   const std::vector<std::string>& extra_env,
                                                   const AsyncCancellationToken& token,
                                                   std::uint64_t max_output_bytes, std::int64_t timeout_ms,
                                                   bool require_job_isolation,
                                                   const std::vector<std::string>& drop_env = {});

}  // namespace ZevoStd
