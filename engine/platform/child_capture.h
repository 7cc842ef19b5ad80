// Running a child and collecting what it writes.
//
// The plain run waits for a shell command and returns its standard output
// byte for byte (zero bytes and CR LF kept). The cancellable run is for
// worker threads: the child leads its own process group, standard output and
// standard error share one pipe, and every cycle of at most 10 ms it reads
// what is waiting, then looks at the cancel flag, the time limit and the
// output limit, stopping the whole group (SIGKILL) when one of them calls for
// it; a cancel that comes with a wake descriptor ends the wait at once. The group is always killed before the leader is reaped, so no process
// it started outlives the run and its group id cannot be reused meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZevoCapture {
    int status = -1;  // exit code, 128 + signal, or -1 when it did not start
    std::string output;
};

// `/bin/sh -c text`; standard error and input are the engine's own. The
// child sees the engine's environment less the names in drop_env.
ZevoCapture zevo_run_shell_capture(const std::string& text, const std::vector<std::string>& drop_env = {});

// The same, keeping at most limit bytes: once more have come the pipe is
// closed (a child still writing then ends on SIGPIPE) and the child reaped.
ZevoCapture zevo_run_shell_capture_limited(const std::string& text, std::size_t limit,
                                           const std::vector<std::string>& drop_env = {});

// The same for a program started from its argument vector (argv[0] is its
// path), on the calling thread, waiting for it.
ZevoCapture zevo_run_argv_capture(const std::vector<std::string>& argv, const std::vector<std::string>& drop_env = {});
// The same with standard error in the same pipe as standard output.
ZevoCapture zevo_run_argv_capture_merged(const std::vector<std::string>& argv);

enum class ZevoRunEnd {
    finished,          // the child ended by itself; status and output are valid
    cancelled,         // the cancel flag was set; the group was stopped
    timed_out,         // the time limit was reached; the group was stopped
    over_limit,        // more output than max_output_bytes; the group was stopped
    pipe_failed,       // the output pipe could not be made; nothing ran
    start_failed,      // the program could not be started
    isolation_failed,  // no process group possible and one was required; nothing ran
};

struct ZevoCancellableRun {
    std::vector<std::string> argv;       // argv[0] is the program's path
    std::vector<std::string> extra_env;  // "NAME=value" entries for the child
    std::vector<std::string> drop_env;   // names the child does not see
    const std::atomic<bool>* cancel = nullptr;  // null: never cancelled
    // Readable once cancel is set (-1: none), so a cancel is seen at once
    // rather than at the next cycle.
    int cancel_wake_fd = -1;
    std::uint64_t max_output_bytes = 0;
    std::int64_t timeout_ms = -1;  // negative: no time limit
    bool require_isolation = false;
};

struct ZevoCancellableResult {
    ZevoRunEnd end = ZevoRunEnd::start_failed;
    ZevoCapture capture;  // output is at most max_output_bytes long
};

ZevoCancellableResult zevo_run_cancellable(const ZevoCancellableRun& run);
