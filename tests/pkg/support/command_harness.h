#pragma once
// Runs the built zevopkg as a user would: in a folder, with an argument
// vector (no shell between), an environment without the caller's ZEVO_*
// variables plus the case's own, and its standard output, standard error
// and exit status kept apart. Later commands' tests reuse it.

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pkg_test {

struct CommandResult {
    int status = -1;  // exit code, 128 + signal, or -1 when it did not start
    std::string out, err;
};

// Runs argv[0] (a path) in `dir` the same way. With `merged`, standard
// error goes into `out` with standard output, in the order written.
CommandResult run_program(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                          const std::vector<std::string>& env = {}, bool merged = false);

// The built zevopkg; `env` entries are "NAME=value".
CommandResult run_pkg_command(const std::filesystem::path& dir, const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {});

// Run times vary: every "(<digits> ms)" becomes "(N ms)" and every
// "\"durationMs\":<digits>" (with or without a blank after the colon)
// ends in N.
std::string mask_durations(std::string text);

// Runs `body` (returning an exit status) in this process with standard
// output and standard error captured, as a pipeline calling a worker would.
template <class Body>
CommandResult run_in_process(Body&& body) {
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    CommandResult result;
    result.status = body();
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

struct ExpectedRun {
    int status = 0;
    std::string out = {}, err = {};                               // compared after mask_durations
    std::vector<std::pair<std::string, std::string>> files = {};  // path below the folder, whole content (masked)
};

// GoogleTest expectations for every part of `want`; `label` names the case.
void expect_run(const std::filesystem::path& dir, const CommandResult& got, const ExpectedRun& want,
                const std::string& label = "");

}  // namespace pkg_test
