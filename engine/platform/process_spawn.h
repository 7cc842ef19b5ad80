// Starting child programs. Every child the engine runs goes through
// zevo_spawn: posix_spawn from an argument vector (never fork, never a shell
// unless argv names one), so nothing a script writes can change what runs.
//
// The child starts with SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD and SIGXFSZ at their
// default actions and an empty signal mask, whatever the engine has set, and
// sees the engine's environment (read under the environment lock) less any
// removed names, plus any extra entries. Pipes are created O_CLOEXEC, so a child started at the same
// moment on another thread never inherits another run's pipe.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct ZevoSpawnRequest {
    std::vector<std::string> argv;       // argv[0] is the program's path; no PATH search
    std::vector<std::string> extra_env;  // "NAME=value", replacing a variable of that name
    std::vector<std::string> removed_env;  // names left out of the child's environment
    bool capture_stdout = false;         // standard output into a pipe
    bool capture_stderr = false;         // standard error into the same pipe
    bool new_process_group = false;      // the child leads a group of its own
    bool null_stdin = false;             // standard input from /dev/null
    bool null_stdout = false;            // standard output to /dev/null (unless captured)
    bool die_with_parent = false;        // SIGKILL when the spawning thread ends (fork+exec)
    std::string working_dir;             // the child's current folder; empty: the caller's
};

struct ZevoSpawnResult {
    pid_t pid = -1;             // -1 when nothing was started
    int read_fd = -1;           // read end of the output pipe (O_CLOEXEC), or -1
    int error = 0;              // errno of the failure
    bool pipe_failed = false;   // the output pipe could not be made
    bool group_failed = false;  // a process group was asked for and could not be set up
};

ZevoSpawnResult zevo_spawn(const ZevoSpawnRequest& request);

// A wait status as an exit code: the code the program ended with, 128 plus
// the signal that killed it, or -1 for anything else.
int zevo_decode_wait_status(int status) noexcept;

// Waits for the child to end, reaps it and returns its decoded status; -1
// when it cannot be waited for.
int zevo_wait_child(pid_t pid) noexcept;

// Tests only: makes every request for a process group fail as if the system
// had refused it, so the no-group paths can be reached.
void zevo_fail_process_groups_for_testing(bool fail) noexcept;
