// Plays the other side of an interactive engine session over pipes: an
// editor answering debug-protocol stops, or a user typing REPL entries.
//
// Usage: zevo_pipe_session <engine> <file.session>
//
// .session format:
//   args: --debug-protocol {script}   engine arguments; {script} = the script
//   script: _name.zevo                (optional) the script, beside the file
//   env: NAME=value                   (optional, repeatable)
//   input: text                       (optional, repeatable) a line written at
//                                     the start
//   reply: text                       (optional, repeatable) the line sent in
//                                     answer to each stopped event, in order;
//                                     after the last one stdin is closed; a
//                                     "\\n" in it sends two lines
//   status: 0
//   --- stdout                        exact bytes ("--- stdout-noeol" drops
//                                     the last newline)
//   --- transcript                    standard error, with "> text" after each
//                                     stopped event for what was sent, or
//                                     "> (end of input)" when stdin was closed
//                                     ("--- transcript-noeol" drops the last
//                                     newline)
//
// Without reply lines stdin is closed right after the input lines. The
// engine runs in the file's folder, so paths in the output are bare names.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs an engine as a child process with all three standard streams on pipes and compares what it
// did with a recorded session. main reads the file, parse turns it into a Session, play runs the
// engine and fills a Result, and main compares status, stdout and transcript. play answers stopped
// events while it reads, so the transcript interleaves the engine's standard error with the
// replies sent. Replies are consumed from the Session as they go out, so one Session serves one
// run.
struct Session {
    std::vector<std::string> args, env, input;
    std::deque<std::string> replies;
    std::string script;
    // Minus one means no status line was seen; parse rejects any negative value.
    int status = -1;
    std::string out, transcript;
};

// Header lines come first; the first "---" marker switches to body text, and from then on only
// another marker is treated specially. On failure, problem says what is wrong. It must be empty on
// entry, because the return value is taken from it.
bool parse(const std::string& text, Session& s, std::string& problem) {
    std::istringstream in(text);
    std::string line;
    std::string* section = nullptr;
    bool have_out = false, have_transcript = false, out_noeol = false, transcript_noeol = false;
    while (std::getline(in, line)) {
        if (line == "--- stdout" || line == "--- stdout-noeol") {
            section = &s.out;
            have_out = true;
            // The plain marker has 10 characters, so a longer match can only be the -noeol form.
            // The transcript marker below has 14.
            out_noeol = line.size() > 10;
            continue;
        }
        if (line == "--- transcript" || line == "--- transcript-noeol") {
            section = &s.transcript;
            have_transcript = true;
            transcript_noeol = line.size() > 14;
            continue;
        }
        // Tested before the blank and comment checks, so empty lines and lines starting with # are
        // kept as expected output.
        if (section) {
            *section += line + "\n";
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        // Drops just one space after the colon, so a value can begin with spaces of its own:
        // "input:  x" yields " x".
        auto value = [&](std::size_t n) {
            return line.size() > n && line[n] == ' ' ? line.substr(n + 1) : line.substr(n);
        };
        if (line.rfind("args:", 0) == 0) {
            // Splits at whitespace with no quoting, so an argument cannot contain a space.
            std::istringstream words(value(5));
            std::string w;
            while (words >> w) s.args.push_back(w);
        } else if (line.rfind("script:", 0) == 0) {
            s.script = value(7);
        } else if (line.rfind("env:", 0) == 0) {
            s.env.push_back(value(4));
        } else if (line.rfind("input:", 0) == 0) {
            s.input.push_back(value(6));
        } else if (line.rfind("reply:", 0) == 0) {
            s.replies.push_back(value(6));
        } else if (line.rfind("status:", 0) == 0) {
            s.status = std::atoi(value(7).c_str());
        } else {
            problem = "unknown header line: " + line;
            return false;
        }
    }
    // Each body line got a newline when it was added, so -noeol removes the last one: "abc\n"
    // becomes "abc".
    if (out_noeol && !s.out.empty() && s.out.back() == '\n') s.out.pop_back();
    if (transcript_noeol && !s.transcript.empty() && s.transcript.back() == '\n') s.transcript.pop_back();
    if (s.status < 0) problem = "missing 'status:' line";
    else if (!have_out) problem = "missing '--- stdout' section";
    else if (!have_transcript) problem = "missing '--- transcript' section";
    return problem.empty();
}

struct Result {
    std::string out, transcript;
    int status = -1;
    bool timed_out = false;
};

// A pipe may accept only part of the text, so this continues from the first unwritten byte until
// all of it is sent or a write fails.
void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the engine went away; its output tells why
        done += static_cast<std::size_t>(n);
    }
}

Result play(const std::string& engine, const std::filesystem::path& dir, Session& s) {
    Result r;
    int inp[2], outp[2], errp[2];
    if (pipe(inp) != 0 || pipe(outp) != 0 || pipe(errp) != 0) {
        perror("pipe");
        std::exit(2);
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit so that it does not flush output buffers copied from the
        // parent. 126 marks a folder that could not be entered, 127 below an engine that could not
        // be started.
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(inp[0], 0);
        dup2(outp[1], 1);
        dup2(errp[1], 2);
        // While the child held this write end, its own stdin would never reach end of input.
        close(inp[1]);
        close(outp[0]);
        close(errp[0]);
        // Removes settings inherited from the caller's environment. The session's env lines are
        // applied afterwards, so they can set these again.
        for (const char* name : {"ZEVO_DEBUG_BREAKPOINTS", "ZEVO_DEBUG_STOP_ON_ENTRY",
                                 "ZEVO_DEBUG_BREAK_ON_EXCEPTION", "ZEVO_LANG"})
            unsetenv(name);
        // putenv keeps the pointer and does not copy, so the strings must live until execv; s.env
        // does.
        for (auto& kv : s.env) putenv(kv.data());
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(engine.c_str()));
        for (auto& a : s.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(engine.c_str(), argv.data());
        _exit(127);
    }
    // Makes a write to an exited engine fail with an error instead of killing this process. An
    // ignored signal survives execv, so this is set after the fork to leave the engine's own
    // handling alone.
    signal(SIGPIPE, SIG_IGN);
    close(inp[0]);
    // The parent must drop its write ends, or reading would not see end of file after the engine
    // exits.
    close(outp[1]);
    close(errp[1]);
    int to_engine = inp[1];
    for (const std::string& line : s.input) write_all(to_engine, line + "\n");
    if (s.replies.empty()) {
        close(to_engine);
        // From here on, -1 means the engine's stdin has been closed.
        to_engine = -1;
    }

    const std::string stopped = "@@ZEVO_DEBUG@@{\"event\":\"stopped\"";
    std::string pending;  // standard error not yet ended by a newline
    // Moves complete lines from pending to the transcript and answers each stopped event at once.
    // With two replies, the first two events get them, the third closes stdin, and later ones get
    // no answer.
    auto take_lines = [&]() {
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl + 1);
            pending.erase(0, nl + 1);
            r.transcript += line;
            if (line.rfind(stopped, 0) != 0) continue;
            if (to_engine < 0) continue;
            if (s.replies.empty()) {
                r.transcript += "> (end of input)\n";
                close(to_engine);
                to_engine = -1;
                continue;
            }
            // Records the reply as written in the session file, before its "\\n" marks are turned
            // into line breaks.
            r.transcript += "> " + s.replies.front() + "\n";
            std::string text = s.replies.front();
            // A reply of a\nb, typed with a backslash, is sent as the two lines a and b.
            for (std::size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
            write_all(to_engine, text + "\n");
            s.replies.pop_front();
        }
    };

    pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
    int open_fds = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[65536];
    while (open_fds > 0) {
        // Recomputed on every pass, so the 60 seconds limit the whole run and not each wait.
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (ms <= 0) {
            kill(pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        const int n = poll(fds, 2, ms);
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive with data still in the pipe, so it leads to a read as well; the
            // stream is closed only once read returns nothing.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                if (i == 0) {
                    r.out.append(buf, static_cast<std::size_t>(got));
                } else {
                    pending.append(buf, static_cast<std::size_t>(got));
                    take_lines();
                }
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    // Keeps a last line that had no newline; such a line was not checked for a stopped event.
    r.transcript += pending;
    // Closed before the wait, since an engine still reading stdin might otherwise not exit.
    if (to_engine >= 0) close(to_engine);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) r.status = 128 + WTERMSIG(wstatus);
    return r;
}

void show(const char* what, const std::string& want, const std::string& got) {
    std::cout << "--- " << what << " differs\n=== expected ===\n"
              << want << "=== actual ===\n"
              << got << "================\n";
}

}  // namespace

// Returns 0 when everything matches, 1 for a difference or timeout, and 2 for wrong usage or an
// unreadable or malformed session file.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zevo_pipe_session <engine> <file.session>\n";
        return 2;
    }
    // Made absolute because the child changes folder before it starts the engine.
    const std::string engine = std::filesystem::absolute(argv[1]).string();
    const std::filesystem::path file = std::filesystem::absolute(argv[2]);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << file << "\n";
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Session s;
    std::string problem;
    if (!parse(text.str(), s, problem)) {
        std::cerr << file << ": " << problem << "\n";
        return 2;
    }
    // Only an argument that is exactly {script} is replaced, not one that contains it.
    for (std::string& a : s.args)
        if (a == "{script}") a = s.script;
    Result r = play(engine, file.parent_path(), s);
    bool ok = !r.timed_out;
    if (r.timed_out) std::cout << "timed out\n";
    // The comparisons do not stop at the first mismatch, so one run shows every difference.
    if (r.status != s.status) {
        std::cout << "status " << r.status << ", expected " << s.status << "\n";
        ok = false;
    }
    if (r.out != s.out) {
        show("stdout", s.out, r.out);
        ok = false;
    }
    if (r.transcript != s.transcript) {
        show("transcript", s.transcript, r.transcript);
        ok = false;
    }
    return ok ? 0 : 1;
}
