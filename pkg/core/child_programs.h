#pragma once
// Running outside programs. Every child starts from an argument vector,
// never through a shell, so no value placed on it can change what runs,
// and without the signing and registry secrets in its environment.

#include <cstddef>
#include <string>
#include <vector>

namespace ZevoPkg {

// Runs argv (argv[0] is a path, or a bare name looked up along PATH) and
// waits for it. `output` is cleared, then receives everything the child
// wrote to its standard output; standard error stays the package manager's.
// Returns the exit code, 128 + the signal that ended it, or -1 when it could
// not be started. Standard output is flushed first, so lines already written
// come before the child's.
int run_capture_command_status(const std::vector<std::string>& argv, std::string& output);
// The same, started in `working_dir`, for runs whose standard error goes
// to the console as it comes; when nothing could start, the line saying why
// goes there too. A relative argv[0] would be looked up from the new
// folder, so callers pass an absolute path or a bare name.
int run_capture_command_status_in(const std::vector<std::string>& argv, const std::string& working_dir,
                                  std::string& output);
// The same with standard error on the same pipe, so `output` holds the
// child's console text in the order it was written. When the child cannot
// be started the result is -1 and `output` is one line naming the program
// and the reason.
int run_capture_merged_status(const std::vector<std::string>& argv, std::string& output);
// The same, started in `working_dir` (argv[0] absolute or a bare name),
// with the "NAME=value" entries of `extra_env` in its environment.
int run_capture_merged_status_in(const std::vector<std::string>& argv, const std::string& working_dir,
                                 std::string& output, const std::vector<std::string>& extra_env = {});
// Runs argv with its standard output written to the open descriptor `fd`
// as it comes, at most `limit` bytes: a child that writes more is killed,
// and `over_limit` is set. Standard error stays the package manager's.
// Returns the exit status as above (the killed child's included), or -1
// when nothing could start or a write to `fd` failed.
int run_command_to_fd(const std::vector<std::string>& argv, int fd, std::size_t limit, bool& over_limit);

// The captured output alone.
std::string run_capture_command(const std::vector<std::string>& argv);

// The text in double quotes, each double quote written as \", for messages
// that show a command line.
std::string shell_quote(const std::string& text);

}  // namespace ZevoPkg
