// Runs the engine on one .zevo file and compares stdout, stderr and the exit
// status byte for byte with the file's .expect companion.
//
// .expect format:
//   args: --ast-json {script}     (optional; default "{script}")
//   env: NAME=value               (optional, repeatable)
//   plugins: NAME                 (optional; see below)
//   status: 0                     (required)
//   --- stdout                    (required; "--- stdout-noeol" drops the last newline)
//   ...exact bytes...
//   --- stderr                    (required; "--- stderr-noeol" likewise)
//   ...exact bytes...
//
// The engine runs in the script's folder with the script's bare file name, so
// paths in the output are stable. Each run gets its own TMPDIR, removed
// afterwards, unless the case's "env" names one. ZEVO_UPDATE_EXPECT=1 rewrites the .expect
// from the actual run (review the diff before committing it).
//
// With "plugins: NAME" the engine runs instead in a scratch copy of the
// script's folder, removed afterwards, in which NAME is a symbolic link to the
// folder of test plugins named by ZEVO_TEST_PLUGIN_DIR. The case may then
// write files beside itself and name the plugins by relative paths.
//
// With --roundtrip, every case that runs its script goes through a bytecode
// file instead: in a scratch copy of the script's folder the engine compiles
// the script with the case's arguments and environment, the bytecode file
// replaces the script under its own name, and "--load" plus the same
// arguments runs it. Compile and run together must give the expectation's
// stdout, stderr and status, with two differences the load mode has by
// design: no native-code summary line after a --jit run, and an uncaught
// runtime error reported without its source excerpt and "(line, col)" place
// (the file holds no source). A case whose arguments ask for anything but a
// script run (a per-file mode, the REPL, a dump or profile, an option the
// engine refuses) has no bytecode route, nor has one under --legacy-types,
// which --compile refuses: the runner names the word and passes it.
//
// With --jit, a plain run ("args" absent or just "{script}", with its "env")
// runs again with --jit before the script. Status and stderr must equal the
// expectation; stdout must equal it followed by the native-compiler summary
// line wherever the driver prints one: when the run ends normally (status 0)
// or with a "C++ Exception" report. A script that calls exit( may end
// without it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Expectation {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status = -1;
    bool has_stdout = false, has_stderr = false;
    bool stdout_noeol = false, stderr_noeol = false;
    std::string out, err;
    std::string args_line;
    std::string plugins_link;
};

bool read_file(const std::filesystem::path& p, std::string& into) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    into = ss.str();
    return true;
}

std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

bool parse_expect(const std::string& text, Expectation& e, std::string& problem) {
    size_t pos = 0;
    std::string* section = nullptr;
    bool* noeol = nullptr;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        std::string line = text.substr(pos, end - pos);
        std::string bare = line;
        if (!bare.empty() && bare.back() == '\n') bare.pop_back();
        pos = end;
        if (bare == "--- stdout" || bare == "--- stdout-noeol") {
            section = &e.out;
            noeol = &e.stdout_noeol;
            e.has_stdout = true;
            e.stdout_noeol = bare.size() > 10;
            continue;
        }
        if (bare == "--- stderr" || bare == "--- stderr-noeol") {
            section = &e.err;
            noeol = &e.stderr_noeol;
            e.has_stderr = true;
            e.stderr_noeol = bare.size() > 10;
            continue;
        }
        if (section) {
            *section += line;
            continue;
        }
        if (bare.empty() || bare[0] == '#') continue;
        if (bare.rfind("args:", 0) == 0) {
            e.args_line = bare.substr(5);
            e.args = split_words(e.args_line);
        } else if (bare.rfind("env:", 0) == 0) {
            auto words = split_words(bare.substr(4));
            e.env.insert(e.env.end(), words.begin(), words.end());
        } else if (bare.rfind("plugins:", 0) == 0) {
            auto words = split_words(bare.substr(8));
            if (words.size() != 1) {
                problem = "plugins: needs one link name";
                return false;
            }
            e.plugins_link = words[0];
        } else if (bare.rfind("status:", 0) == 0) {
            e.status = std::atoi(bare.substr(7).c_str());
        } else {
            problem = "unknown header line: " + bare;
            return false;
        }
    }
    (void)noeol;
    if (e.stdout_noeol && !e.out.empty() && e.out.back() == '\n') e.out.pop_back();
    if (e.stderr_noeol && !e.err.empty() && e.err.back() == '\n') e.err.pop_back();
    if (e.status < 0) problem = "missing 'status:' line";
    else if (!e.has_stdout) problem = "missing '--- stdout' section";
    else if (!e.has_stderr) problem = "missing '--- stderr' section";
    return problem.empty();
}

struct RunResult {
    std::string out, err;
    int status = -1;
    bool timed_out = false;
};

RunResult run(const std::string& engine, const std::filesystem::path& dir,
              const std::vector<std::string>& args, const std::vector<std::string>& env) {
    RunResult r;
    int outp[2], errp[2];
    if (pipe(outp) != 0 || pipe(errp) != 0) {
        perror("pipe");
        std::exit(2);
    }
    // Every run gets a temp folder of its own: variants of one case run at
    // the same time, and a script's fixed temp file name must not be shared.
    char temp_template[] = "/tmp/zevo_run_XXXXXX";
    if (!mkdtemp(temp_template)) {
        perror("mkdtemp");
        std::exit(2);
    }
    const std::string temp_env = std::string("TMPDIR=") + temp_template;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(outp[1], 1);
        dup2(errp[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        close(outp[0]);
        close(errp[0]);
        putenv(const_cast<char*>(temp_env.c_str()));
        for (const auto& kv : env) putenv(const_cast<char*>(kv.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(engine.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(engine.c_str(), argv.data());
        _exit(127);
    }
    close(outp[1]);
    close(errp[1]);
    pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    // A test that ctest allows longer says so in ZEVO_SCRIPT_SECONDS.
    int seconds = 120;
    if (const char* limit = std::getenv("ZEVO_SCRIPT_SECONDS")) seconds = std::max(1, std::atoi(limit));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buf[65536];
    while (open_fds > 0) {
        int ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                     deadline - std::chrono::steady_clock::now()).count();
        if (ms <= 0) {
            kill(pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        int n = poll(fds, 2, ms);
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, (size_t)got);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) r.status = 128 + WTERMSIG(wstatus);
    std::error_code ignored;
    std::filesystem::remove_all(temp_template, ignored);
    return r;
}

void show_difference(const char* what, const std::string& want, const std::string& got) {
    std::cout << "--- " << what << " differs\n";
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    size_t line = 1 + (size_t)std::count(want.begin(), want.begin() + (long)i, '\n');
    std::cout << "first difference at byte " << i << " (line " << line << ")\n";
    std::cout << "=== expected ===\n" << want << (want.empty() || want.back() != '\n' ? "\n<no final newline>\n" : "")
              << "=== actual ===\n" << got << (got.empty() || got.back() != '\n' ? "\n<no final newline>\n" : "")
              << "================\n";
}

std::string section_text(const char* name, const std::string& body) {
    bool noeol = !body.empty() && body.back() != '\n';
    std::string s = std::string("--- ") + name + (noeol ? "-noeol" : "") + "\n" + body;
    if (noeol) s += "\n";
    return s;
}

}  // namespace

// The folder a case runs in: the script's own or, with "plugins:", a scratch
// copy of it holding the link (then scratch names it; the caller removes it).
// With `copy` the scratch copy is made even without "plugins:".
bool case_folder(const std::filesystem::path& script, const Expectation& e, std::filesystem::path& run_dir,
                 std::filesystem::path& scratch, bool copy = false) {
    run_dir = script.parent_path();
    if (e.plugins_link.empty() && !copy) return true;
    const char* plugins = std::getenv("ZEVO_TEST_PLUGIN_DIR");
    char dir_template[] = "/tmp/zevo_case_XXXXXX";
    if ((!e.plugins_link.empty() && (!plugins || !*plugins)) || !mkdtemp(dir_template)) {
        std::cout << "plugins: needs ZEVO_TEST_PLUGIN_DIR and a scratch folder\n";
        return false;
    }
    scratch = dir_template;
    std::filesystem::copy(run_dir, scratch, std::filesystem::copy_options::recursive);
    if (!e.plugins_link.empty()) std::filesystem::create_directory_symlink(plugins, scratch / e.plugins_link);
    run_dir = scratch;
    return true;
}

// Reads a run of decimal digits at pos; false when there is none.
bool skip_digits(const std::string& s, size_t& pos) {
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    return pos > start;
}

// True when text from `at` to its end is exactly one summary line: the
// fixed pieces with a count before each but the first.
bool is_native_summary(const std::string& text, size_t at) {
    static const char* const pieces[] = {
        "\n[JIT] ", " function(s), ", " method(s) compiled to native x86-64 code, ",
        " callable(s) used guarded record scalar replacement, ", " guarded no-alias record reuse site(s)\n"};
    size_t pos = at;
    for (size_t i = 0; i < std::size(pieces); ++i) {
        if (i > 0 && !skip_digits(text, pos)) return false;
        const std::string piece = pieces[i];
        if (text.compare(pos, piece.size(), piece) != 0) return false;
        pos += piece.size();
    }
    return pos == text.size();
}

int jit_run(const std::string& engine, const std::filesystem::path& script, const Expectation& e) {
    bool plain = e.args.empty() || (e.args.size() == 1 && e.args[0] == "{script}");
    if (!plain) {
        std::cout << "not a plain run: skipped\n";
        return 0;
    }
    std::string source;
    read_file(script, source);
    const bool may_exit = source.find("exit(") != std::string::npos;
    const bool summary_due = e.status == 0 || e.err.find("C++ Exception: ") != std::string::npos;

    std::filesystem::path run_dir, scratch;
    if (!case_folder(script, e, run_dir, scratch)) return 1;
    RunResult r = run(engine, run_dir, {"--jit", script.filename().string()}, e.env);
    if (!scratch.empty()) std::filesystem::remove_all(scratch);
    if (r.timed_out) {
        std::cout << "timed out\n";
        return 1;
    }
    bool ok = true;
    std::string out = r.out;
    const size_t at = out.size() >= e.out.size() ? e.out.size() : std::string::npos;
    const bool has_summary = at != std::string::npos && out.compare(0, at, e.out) == 0 && is_native_summary(out, at);
    if (has_summary) out.resize(at);
    if (out != e.out) {
        show_difference("stdout of the --jit run (summary line removed)", e.out, out);
        ok = false;
    } else if (has_summary != summary_due && !(may_exit && !has_summary)) {
        std::cout << (has_summary ? "unexpected" : "missing") << " native-compiler summary line\n" << r.out;
        ok = false;
    }
    if (r.err != e.err) {
        show_difference("stderr of the --jit run", e.err, r.err);
        ok = false;
    }
    if (r.status != e.status) {
        std::cout << "--jit run: exit status: expected " << e.status << ", got " << r.status << "\n";
        ok = false;
    }
    return ok ? 0 : 1;
}

// The words before "--" that a run of a bytecode file takes as a script run
// does (the ones taking a value say so).
bool run_option(const std::string& w, bool& takes_value) {
    static const char* const plain[] = {"--strict", "-s", "--strict-syntax", "--jit", "-j", "--trace"};
    takes_value = w == "--lang" || w == "--language";
    return takes_value || std::find(std::begin(plain), std::end(plain), w) != std::end(plain);
}

// Why the case has no bytecode route, or "" when it has one: its words
// (with {script} already replaced) may hold only script-run options, and
// the first other word must be the script.
std::string no_bytecode_route(const std::vector<std::string>& args, const std::string& script) {
    bool positional = false, seen_script = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& w = args[i];
        if (!positional && w == "--") {
            positional = true;
            continue;
        }
        bool takes_value = false;
        if (!positional && !w.empty() && w[0] == '-') {
            if (w == "--legacy-types") return "--compile refuses '--legacy-types'";
            if (!run_option(w, takes_value)) return "'" + w + "' is not a script-run option the load mode shares";
            if (takes_value && ++i >= args.size()) return "'" + w + "' lacks its value";
            continue;
        }
        if (!seen_script && w != script) return "'" + w + "' stands where the script should";
        seen_script = true;
    }
    return seen_script ? "" : "no script to run";
}

// True when text ends in "line N, col C" or its Korean form "N<line>,
// C<column>", after nothing or after "file, ".
bool is_place(const std::string& text, const std::string& number, const std::string& line_word,
              const std::string& col_word) {
    auto digits_then = [&](std::size_t from, const std::string& tail) {
        std::size_t pos = from;
        return skip_digits(text, pos) && text.compare(pos, std::string::npos, tail) == 0;
    };
    for (const bool korean : {false, true}) {
        const std::string head = korean ? number + line_word + ", " : "line " + number + ", col ";
        const std::size_t at = text.rfind(head);
        if (at == std::string::npos || (at != 0 && (at < 2 || text.compare(at - 2, 2, ", ") != 0))) continue;
        if (digits_then(at + head.size(), korean ? col_word : "")) return true;
    }
    return false;
}

// The load mode's report of an uncaught runtime error: the script run's
// report without the source excerpt (gutter and caret lines, and the blank
// line after them) and without the place suffix added to the message.
std::string without_source_excerpts(const std::string& err) {
    static const std::string red = "\x1b[1;31m", reset = "\x1b[0m\n", gutter = "\x1b[1;34m";
    static const std::string labels[] = {"[Runtime Error] ", "[\xEB\x9F\xB0\xED\x83\x80\xEC\x9E\x84 "
                                                             "\xEC\x98\xA4\xEB\xA5\x98] "};
    static const std::string line_word = "\xEB\xB2\x88\xEC\xA7\xB8 \xEC\xA4\x84";  // "-th line"
    static const std::string col_word = "\xEB\xB2\x88\xEC\xA7\xB8 \xEC\xB9\xB8";   // "-th column"
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t at = std::string::npos;
        for (const auto& label : labels) at = std::min(at, err.find("\n" + red + label, pos));
        std::size_t msg_end = at == std::string::npos ? at : err.find(reset, at);
        if (msg_end == std::string::npos) break;
        const std::size_t msg_start = at + 1 + red.size();
        std::string message = err.substr(msg_start, msg_end - msg_start);
        std::size_t next = msg_end + reset.size();
        if (err.compare(next, gutter.size(), gutter) == 0) {
            const std::size_t bar = err.find(" |", next);
            const std::string number = bar == std::string::npos ? "" : err.substr(next + gutter.size(), bar - next - gutter.size());
            for (int lines = 0; lines < 2 && next != std::string::npos; ++lines) {
                next = err.find('\n', next);
                if (next != std::string::npos) ++next;
            }
            if (next == std::string::npos) break;
            // The place goes before the message's first line break.
            const std::size_t cut = std::min(message.find('\n'), message.size());
            const std::size_t open = message.rfind(" (", cut);
            if (open != std::string::npos && message[cut - 1] == ')' &&
                is_place(message.substr(open + 2, cut - open - 3), number, line_word, col_word))
                message.erase(open, cut - open);
        }
        if (err.compare(next, 1, "\n") == 0) ++next;
        out += err.substr(pos, msg_start - pos) + message + reset;
        pos = next;
    }
    return out + err.substr(pos);
}

int roundtrip(const std::string& engine, const std::filesystem::path& script, Expectation e) {
    const std::string name = script.filename().string();
    if (e.args.empty()) e.args = {"{script}"};
    for (auto& a : e.args)
        if (a == "{script}") a = name;
    if (std::string why = no_bytecode_route(e.args, name); !why.empty()) {
        std::cout << "no bytecode route: " << why << "\n";
        return 0;
    }
    // The scratch folder keeps the file the script's name and its neighbours
    // at hand, and keeps what the run writes out of the source tree.
    std::filesystem::path dir, scratch;
    if (!case_folder(script, e, dir, scratch, true)) return 1;
    const std::string bc = "zevo_roundtrip.zevo.bc";
    std::vector<std::string> compile_args = {"--compile", "-o", bc};
    compile_args.insert(compile_args.end(), e.args.begin(), e.args.end());
    RunResult c = run(engine, dir, compile_args, e.env);
    RunResult r;
    bool jit = false, trace = false;
    for (const auto& a : e.args) {
        if (a == "--") break;
        jit = jit || a == "--jit" || a == "-j";
        trace = trace || a == "--trace";
    }
    std::string want_out = e.out, want_err = e.err;
    if (c.timed_out || c.status != 0) {
        r = c;
    } else {
        const std::string done = "[Compiled] " + bc + " (";
        const std::size_t line = c.out.rfind(done);
        if (line == std::string::npos || c.out.find('\n', line) + 1 != c.out.size()) {
            std::cout << "compile step printed no final [Compiled] line\n" << c.out;
            std::filesystem::remove_all(scratch);
            return 1;
        }
        c.out.resize(line);
        std::filesystem::rename(dir / bc, dir / name);
        std::vector<std::string> load_args = {"--load"};
        load_args.insert(load_args.end(), e.args.begin(), e.args.end());
        r = run(engine, dir, load_args, e.env);
        r.out = c.out + r.out;
        r.err = c.err + r.err;
        const std::size_t summary = want_out.rfind("\n[JIT] ");
        if (jit && !trace && summary != std::string::npos && is_native_summary(want_out, summary))
            want_out.resize(summary);
        want_err = without_source_excerpts(want_err);
    }
    std::filesystem::remove_all(scratch);
    if (r.timed_out) {
        std::cout << "timed out\n";
        return 1;
    }
    bool ok = true;
    if (r.out != want_out) {
        show_difference("stdout of the bytecode route", want_out, r.out);
        ok = false;
    }
    if (r.err != want_err) {
        show_difference("stderr of the bytecode route", want_err, r.err);
        ok = false;
    }
    if (r.status != e.status) {
        std::cout << "bytecode route: exit status: expected " << e.status << ", got " << r.status << "\n";
        ok = false;
    }
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    const bool roundtrip_mode = mode == "--roundtrip";
    const bool jit_mode = mode == "--jit";
    if (roundtrip_mode || jit_mode) {
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::cerr << "usage: zevo_script_runner [--roundtrip | --jit] <engine> <script.zevo>\n";
        return 2;
    }
    std::string engine = std::filesystem::absolute(argv[1]).string();
    std::filesystem::path script = std::filesystem::absolute(argv[2]);
    std::filesystem::path expect_path = script;
    expect_path.replace_extension(".expect");

    std::string expect_text;
    Expectation e;
    bool update = std::getenv("ZEVO_UPDATE_EXPECT") != nullptr;
    if (!read_file(expect_path, expect_text)) {
        if (!update) {
            std::cout << "missing expectation file " << expect_path << "\n";
            return 1;
        }
        e.args = {"{script}"};
    } else {
        std::string problem;
        if (!parse_expect(expect_text, e, problem) && !update) {
            std::cout << expect_path << ": " << problem << "\n";
            return 1;
        }
    }
    if (roundtrip_mode) return roundtrip(engine, script, e);
    if (jit_mode) return jit_run(engine, script, e);
    if (e.args.empty()) e.args = {"{script}"};
    for (auto& a : e.args)
        if (a == "{script}") a = script.filename().string();

    std::filesystem::path run_dir, scratch;
    if (!case_folder(script, e, run_dir, scratch)) return 1;
    RunResult r = run(engine, run_dir, e.args, e.env);
    if (!scratch.empty()) std::filesystem::remove_all(scratch);
    if (r.timed_out) {
        std::cout << "timed out\n";
        return 1;
    }

    if (update) {
        std::ostringstream o;
        if (!e.args_line.empty()) o << "args:" << e.args_line << "\n";
        for (const auto& kv : e.env) o << "env: " << kv << "\n";
        if (!e.plugins_link.empty()) o << "plugins: " << e.plugins_link << "\n";
        o << "status: " << r.status << "\n" << section_text("stdout", r.out) << section_text("stderr", r.err);
        std::ofstream(expect_path, std::ios::binary) << o.str();
        std::cout << "updated " << expect_path << "\n";
        return 0;
    }

    bool ok = true;
    if (r.out != e.out) {
        show_difference("stdout", e.out, r.out);
        ok = false;
    }
    if (r.err != e.err) {
        show_difference("stderr", e.err, r.err);
        ok = false;
    }
    if (r.status != e.status) {
        std::cout << "exit status: expected " << e.status << ", got " << r.status << "\n";
        ok = false;
    }
    return ok ? 0 : 1;
}
