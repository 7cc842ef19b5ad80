/*
 * Runs a program to its end in a given folder and checks what it left behind. run_program builds
 * the argument and environment arrays, spawns the child with its streams sent to temporary files,
 * waits, and reads the files back into a CommandResult. Files instead of pipes mean that a child
 * with much output cannot block on a full pipe while the parent sits in waitpid. run_pkg_command
 * only puts the binary's path in front, and expect_run masks run times before it compares.
 */
#include "support/command_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace pkg_test {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A private file for one of the child's streams, removed with the holder.
struct StreamFile {
    std::string path;
    StreamFile() {
        std::string name = (fs::temp_directory_path() / "zevo_pkgrun_XXXXXX").string();
        // mkstemp overwrites the X's in place, so name is the real path only after this call. The
        // descriptor is closed at once because the child opens the file by its path.
        const int fd = ::mkstemp(name.data());
        if (fd >= 0) ::close(fd);
        path = name;
    }
    ~StreamFile() { ::unlink(path.c_str()); }
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;
};

// Replaces the digits between `open` and `close` with N wherever they stand
// alone between them.
std::string mask_between(const std::string& text, const std::string& open, const std::string& close) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t hit = text.find(open, at);
        if (hit == std::string::npos) break;
        std::size_t end = hit + open.size();
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        const bool digits = end > hit + open.size();
        out.append(text, at, hit + open.size() - at);
        // With " (" and " ms)", the text " (12 ms)" gives " (N" here, and the scan resumes at "
        // ms)", which a later append copies. An empty close matches after any digits.
        if (digits && text.compare(end, close.size(), close) == 0) {
            out += 'N';
        } else {
            out.append(text, hit + open.size(), end - hit - open.size());
        }
        at = end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

}  // namespace

std::string mask_durations(std::string text) {
    text = mask_between(text, " (", " ms)");
    return mask_between(mask_between(text, "\"durationMs\":", ""), "\"durationMs\": ", "");
}

CommandResult run_program(const fs::path& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, bool merged) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ZEVO_", 0) != 0) entries.emplace_back(*e);
    for (const std::string& extra : env) {
        // The '=' stays in the prefix, so "PATH=/x" replaces "PATH=..." but leaves "PATHS=..."
        // alone. Of two extras with one name, the later wins.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(entries, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        entries.push_back(extra);
    }
    // Pointers are taken only once entries is complete, since adding or erasing strings could
    // leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    StreamFile out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.path.c_str(), O_WRONLY | O_TRUNC, 0);
    if (merged) {
        // The duplicate shares one file offset with standard output, which keeps the writes in
        // order. The err file then stays empty.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.path.c_str(), O_WRONLY | O_TRUNC, 0);
    }
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    CommandResult result;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    // A child ended by signal 9 reports 137, as a shell would.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(out.path);
    result.err = slurp(err.path);
    return result;
}

CommandResult run_pkg_command(const fs::path& dir, const std::vector<std::string>& args,
                              const std::vector<std::string>& env) {
    std::vector<std::string> argv = {ZEVOPKG_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(dir, argv, env);
}

void expect_run(const fs::path& dir, const CommandResult& got, const ExpectedRun& want, const std::string& label) {
    EXPECT_EQ(got.status, want.status) << label << "\nstdout:\n" << got.out << "\nstderr:\n" << got.err;
    EXPECT_EQ(mask_durations(got.out), want.out) << label;
    EXPECT_EQ(mask_durations(got.err), want.err) << label;
    for (const auto& [rel, content] : want.files) {
        // A missing file reads back as an empty string, so only this check catches it when the
        // expected content is empty.
        EXPECT_TRUE(fs::exists(dir / rel)) << label << ": " << rel;
        EXPECT_EQ(mask_durations(slurp(dir / rel)), content) << label << ": " << rel;
    }
}

}  // namespace pkg_test
