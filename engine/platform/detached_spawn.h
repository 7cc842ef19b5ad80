// Starting a program that is meant to outlive the engine (the local HTTP
// servers). Unlike zevo_spawn, nobody waits for it: the engine forks a short
// intermediate child, which forks the program and exits at once, so the
// program is adopted by init and never becomes the engine's zombie.
//
// The program leads a session and process group of its own (its pid is its
// group id), starts with default signal actions and an empty mask, and has
// /dev/null on standard input, output and error. No descriptor of the engine
// beyond those three reaches it.
//
// A caller that must know when the program is ready gives a time limit: the
// program's standard output is then a pipe, and the start waits until the
// program has written one line to it, closed it or ended, or the time is up.
// The engine closes its end afterwards, so such a program writes nothing
// more to standard output (or ignores SIGPIPE, as Node.js and Python do).
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct ZevoDetachedStart {
    pid_t pid = -1;  // the program's own pid; -1 when it did not start
    int error = 0;   // errno of the failure
    // With a time limit: the first line written (without its line feed, at
    // most 4 KiB), whether one came, and, when none did, whether the output
    // ended first (the program closed it or exited) or the time ran out.
    std::string first_line;
    bool line_seen = false;
    bool output_ended = false;
};

// argv[0] is the program's path (no PATH search). ready_timeout_ms < 0: no
// pipe and no waiting.
ZevoDetachedStart zevo_spawn_detached(const std::vector<std::string>& argv, int ready_timeout_ms = -1);
