// Starting a program that is meant to outlive the engine (the local HTTP
// servers). Unlike zevo_spawn, nobody waits for it: the engine forks a short
// intermediate child, which forks the program and exits at once, so the
// program is adopted by init and never becomes the engine's zombie.
//
// The program leads a session and process group of its own (its pid is its
// group id), starts with default signal actions and an empty mask, and has
// /dev/null on standard input, output and error. No descriptor of the engine
// beyond those three reaches it.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct ZevoDetachedStart {
    pid_t pid = -1;  // the program's own pid; -1 when it did not start
    int error = 0;   // errno of the failure
};

// argv[0] is the program's path (no PATH search).
ZevoDetachedStart zevo_spawn_detached(const std::vector<std::string>& argv);
