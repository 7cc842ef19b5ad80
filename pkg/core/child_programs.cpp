/*
 * Starts outside programs from argument vectors, reads their standard output through a pipe and
 * returns how they ended. The capturing functions share one helper that collects the pipe into a
 * string; they differ in working folder, extra environment, whether standard error joins the pipe,
 * and where a failed start is reported. A separate function passes the output on to a descriptor
 * under a byte limit. Both ways keep one order: find the program, flush standard output, spawn,
 * read, close the read end, wait.
 */
#include "core/child_programs.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include <signal.h>
#include <unistd.h>

#include "base/path_lookup.h"
#include "platform/process_spawn.h"

namespace ZevoPkg {

namespace {

// The package manager's own secrets: no child it starts needs them (curl
// gets the token in a private header file, openssl the key as a path), and
// the engine runs package code that must never read them.
const std::vector<std::string> kSecretVariables = {"ZEVO_SIGNING_KEY", "ZEVO_SIGNING_PRIVATE_KEY",
                                                   "ZEVO_REGISTRY_TOKEN"};

// Starts argv with standard output, and with `merge` standard error too, on
// one pipe and reads it to the end. `complaint` receives why nothing started.
int run_capture(const std::vector<std::string>& argv, const std::string& working_dir, std::string& output, bool merge,
                std::string* complaint, const std::vector<std::string>& extra_env = {}) {
    // Cleared before any check, so a failed start cannot leave the text of an earlier run in
    // output.
    output.clear();
    const auto refuse = [&](const std::string& why) {
        if (complaint) *complaint = "cannot start " + (argv.empty() ? std::string() : argv[0]) + ": " + why + "\n";
        return -1;
    };
    if (argv.empty() || argv[0].empty()) return refuse("no program named");
    ZevoSpawnRequest request;
    request.argv = argv;
    // Only a name without a slash is searched for: "curl" goes along PATH, while "./curl" is used
    // as given.
    if (argv[0].find('/') == std::string::npos) {
        request.argv[0] = ZevoStd::find_command_on_path(argv[0]);
        if (request.argv[0].empty()) return refuse("not found on PATH");
    }
    request.capture_stdout = true;
    request.capture_stderr = merge;
    request.drop_env = kSecretVariables;
    request.extra_env = extra_env;
    request.working_dir = working_dir;
    std::cout.flush();
    const ZevoSpawnResult child = zevo_spawn(request);
    if (child.pid < 0) return refuse(std::strerror(child.error));

    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(child.read_fd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            // A signal interrupted the read before any data came; the pipe is still open, so this
            // is not the end of the output.
            continue;
        } else {
            // Zero is the end of the pipe. Any other read error also ends the loop, and what was
            // read so far stays in output.
            break;
        }
    }
    ::close(child.read_fd);
    // Waiting comes after reading: a child that writes more than the pipe holds blocks until
    // someone reads, so waiting first could leave both sides stuck.
    return zevo_wait_child(child.pid);
}

}  // namespace

int run_capture_command_status(const std::vector<std::string>& argv, std::string& output) {
    return run_capture(argv, {}, output, false, nullptr);
}

int run_capture_command_status_in(const std::vector<std::string>& argv, const std::string& working_dir,
                                  std::string& output) {
    std::string complaint;
    const int status = run_capture(argv, working_dir, output, false, &complaint);
    // The complaint is filled only when nothing was started, so it tells a failed start from other
    // ways of getting -1.
    if (status == -1 && !complaint.empty()) std::cerr << complaint;
    return status;
}

int run_capture_merged_status(const std::vector<std::string>& argv, std::string& output) {
    return run_capture_merged_status_in(argv, {}, output);
}

int run_capture_merged_status_in(const std::vector<std::string>& argv, const std::string& working_dir,
                                 std::string& output, const std::vector<std::string>& extra_env) {
    std::string complaint;
    const int status = run_capture(argv, working_dir, output, true, &complaint, extra_env);
    if (status == -1 && !complaint.empty()) output = complaint;
    return status;
}

int run_command_to_fd(const std::vector<std::string>& argv, int fd, std::size_t limit, bool& over_limit) {
    over_limit = false;
    if (argv.empty() || argv[0].empty()) return -1;
    ZevoSpawnRequest request;
    request.argv = argv;
    if (argv[0].find('/') == std::string::npos) {
        request.argv[0] = ZevoStd::find_command_on_path(argv[0]);
        if (request.argv[0].empty()) return -1;
    }
    request.capture_stdout = true;
    request.drop_env = kSecretVariables;
    std::cout.flush();
    const ZevoSpawnResult child = zevo_spawn(request);
    if (child.pid < 0) return -1;

    char buffer[65536];
    std::size_t total = 0;
    bool write_failed = false;
    for (;;) {
        const ssize_t n = ::read(child.read_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
        // The chunk is counted before it is written, so the one that crosses the limit is dropped
        // whole. With a limit of 100000 and reads of 65536 and 40000, the total becomes 105536 and
        // fd has received 65536 bytes. Reaching the limit exactly is allowed.
        if (total > limit) {
            over_limit = true;
            break;
        }
        // A write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped: 600 of 1000 taken leaves 400 from offset 600.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                write_failed = true;
                break;
            }
            done += w;
        }
        if (write_failed) break;
    }
    // The child may still be running when reading stops early; killing it keeps the wait below
    // from lasting as long as the child does.
    if (over_limit || write_failed) ::kill(child.pid, SIGKILL);
    ::close(child.read_fd);
    const int status = zevo_wait_child(child.pid);
    // A run stopped by the limit still returns the child's status, so callers must look at
    // over_limit as well.
    return write_failed ? -1 : status;
}

std::string run_capture_command(const std::vector<std::string>& argv) {
    std::string output;
    // The status is dropped, so a program that could not start and one that printed nothing both
    // give an empty string.
    run_capture_command_status(argv, output);
    return output;
}

std::string shell_quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace ZevoPkg
