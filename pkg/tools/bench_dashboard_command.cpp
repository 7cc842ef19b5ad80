// zevopkg bench-dashboard (also "dashboard"): checks the inputs, makes the
// output folders and hands everything to the dashboard script under
// PowerShell, which does the measuring and writes the artifacts.
#include <cctype>
#include <charconv>
#include <climits>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "core/child_programs.h"
#include "core/commands.h"
#include "core/console_lines.h"
#include "core/engine_path.h"
#include "core/host_text.h"
#include "tools/doctor_probes.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Usage: zevopkg bench-dashboard [--engine ZevoFinal.exe] [--out bench_dashboard.html] [--json report.json] "
    "[--summary summary.md] [--release-notes notes.md] [--history-in history.json] [--history-out history.json] "
    "[--native-perf native_perf.json] [--history-limit n]";

// engine_given separates "no --engine" from an empty value given with it. The first falls back to
// test_engine_path; the second stays empty and fails the existence check.
struct DashboardSettings {
    std::string engine;
    bool engine_given = false;
    std::string out = "bench_dashboard.html";
    std::string json, summary, release_notes, history_in, history_out, native_perf;
    int history_limit = 100;
};

// One path option: the word of its spaced form (also the name its error
// gives when the value is missing there) and the word of its "=" form.
struct PathOption {
    const char* spaced;
    // Differs from spaced for the two aliases: a missing value after --native-perf-in is reported
    // under --native-perf.
    const char* named;  // the option as its messages name it
    std::string DashboardSettings::*setting;
};

// Two pairs of rows share a field, so when both spellings of one option are given the later one on
// the command line wins.
constexpr PathOption kPathOptions[] = {
    {"--engine", "--engine", &DashboardSettings::engine},
    {"--out", "--out", &DashboardSettings::out},
    {"--json", "--json", &DashboardSettings::json},
    {"--summary", "--summary", &DashboardSettings::summary},
    {"--release-notes", "--release-notes", &DashboardSettings::release_notes},
    {"--release-notes-out", "--release-notes", &DashboardSettings::release_notes},
    {"--history-in", "--history-in", &DashboardSettings::history_in},
    {"--history-out", "--history-out", &DashboardSettings::history_out},
    {"--native-perf", "--native-perf", &DashboardSettings::native_perf},
    {"--native-perf-in", "--native-perf", &DashboardSettings::native_perf},
};

// Read as stoi reads base 10: blanks and one sign first, digits up to the
// first other byte. False without digits or outside the int range.
bool read_leading_int(const std::string& text, int& value) {
    std::size_t p = 0;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    // Marks where from_chars begins: past a plus sign, but on a minus sign. For " +25x" it ends up
    // at the 2, and the result is 25 with the x ignored.
    std::size_t start = p;
    // from_chars takes a minus sign but not a plus sign.
    if (p < text.size() && text[p] == '+') start = ++p;
    else if (p < text.size() && text[p] == '-') ++p;
    // Needed because from_chars would accept a minus sign after the skipped plus: "+-5" stops here
    // instead of being read as -5.
    if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p]))) return false;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // A number too large for int, such as 99999999999, comes back with an error code and is
    // refused instead of being cut down.
    return ec == std::errc() && end != text.data() + start;
}

// -1 to go on; else the exit status, with the usage or the error printed.
int read_dashboard_options(const Args& args, DashboardSettings& s) {
    // The path table is tried first, then the history limit; anything left is an error. Unlike
    // bench, this command takes no free words, so a misspelt option stops it.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage << '\n';
            return 0;
        }
        bool taken = false;
        for (const PathOption& option : kPathOptions) {
            // The joined form must have "=" directly after the option's word, so
            // "--release-notes-out=x" is not taken for --release-notes.
            const std::string spaced = option.spaced;
            std::string value;
            if (arg == spaced) {
                if (i + 1 >= args.size()) {
                    err(std::string("bench-dashboard ") + option.named + " requires a path");
                    return 1;
                }
                // Taken as it stands, so a quoted empty argument gets through here, while the "="
                // form refuses an empty value.
                value = args[++i];
            } else if (arg.starts_with(spaced + "=")) {
                // For "--out=a.html" the word is 5 characters, so the value starts at 6 and is
                // "a.html".
                value = arg.substr(spaced.size() + 1);
                if (value.empty()) {
                    err("bench-dashboard " + spaced + " requires a path");
                    return 1;
                }
            } else {
                continue;
            }
            s.*option.setting = value;
            if (option.setting == &DashboardSettings::engine) s.engine_given = true;
            taken = true;
            break;
        }
        if (taken) continue;
        if (arg == "--history-limit" || arg.starts_with("--history-limit=")) {
            const bool spaced = arg == "--history-limit";
            if (spaced && i + 1 >= args.size()) {
                err("bench-dashboard --history-limit requires a number");
                return 1;
            }
            // sizeof counts the closing null of the literal, hence the minus one: 16 characters
            // are skipped. The index moves on just for the spaced form.
            const std::string value = spaced ? args[++i] : arg.substr(sizeof("--history-limit=") - 1);
            if (!read_leading_int(value, s.history_limit)) {
                err("bench-dashboard --history-limit requires a number");
                return 1;
            }
            continue;
        }
        err("unknown bench-dashboard option: " + arg);
        return 1;
    }
    return -1;
}

// Uses the overload with an error code, so a path that cannot be examined counts as absent and
// gets the caller's message instead of an exception.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A failure to make the folder ends the command through the dispatcher.
void make_parent_folder(const std::string& path) {
    if (path.empty()) return;
    const fs::path parent = fs::path(path).parent_path();
    // A bare file name has an empty parent and needs no folder; the default output name is such a
    // case.
    if (!parent.empty()) fs::create_directories(parent);
}

// Leaves out the name together with the value when the setting is empty, so the script sees that
// parameter as not given instead of as an empty string.
void add_parameter(std::vector<std::string>& argv, const char* name, const std::string& value) {
    if (value.empty()) return;
    argv.push_back(name);
    argv.push_back(path_to_utf8(value));
}

// Prints the path that was asked for, without looking whether the file is there; it is called
// after the script has exited with status 0.
void report_artifact(const char* label, const std::string& path) {
    if (!path.empty()) ok(std::string("benchmark dashboard ") + label + path_to_generic_utf8(path));
}

}  // namespace

// All checks come before the first folder is made, so a refused command leaves nothing behind on
// disk. The script's output is captured and printed after it ends, so nothing of it appears while
// the benchmarks run.
int cmd_bench_dashboard(const Args& args) {
    DashboardSettings s;
    const int early = read_dashboard_options(args, s);
    if (early >= 0) return early;
    if (!s.engine_given) s.engine = test_engine_path();

    // Zero and negative numbers parse correctly, so the range is checked here, after reading.
    if (s.history_limit < 1) {
        err("bench-dashboard --history-limit must be positive");
        return 1;
    }
    // The default name can still be replaced by an empty argument after --out, which this catches.
    if (s.out.empty()) {
        err("bench-dashboard --out requires a path");
        return 1;
    }
    if (!present(s.engine)) {
        err("bench-dashboard engine not found: " + path_to_generic_utf8(s.engine));
        return 1;
    }
    // This report is an input, so it has to exist already. The history input is passed on without
    // such a check, and a missing file there is left to the script.
    if (!s.native_perf.empty() && !present(s.native_perf)) {
        err("bench-dashboard native performance report not found: " + path_to_generic_utf8(s.native_perf));
        return 1;
    }
    // Looked up below the current folder, not beside the program, so the command works from a
    // folder that holds tools/zevo_bench_dashboard.ps1.
    const fs::path script = fs::current_path() / "tools" / "zevo_bench_dashboard.ps1";
    if (!present(script)) {
        err("benchmark dashboard script not found: " + path_to_generic_utf8(script));
        return 1;
    }
    const std::string runner = doctor_powershell_command();
    if (runner.empty()) {
        err("PowerShell not found; install powershell or pwsh to run bench-dashboard");
        return 1;
    }
    // Lists the outputs alone; the engine, the history input and the native performance report are
    // read and need no folder made.
    for (const std::string* output : {&s.out, &s.json, &s.summary, &s.release_notes, &s.history_out})
        make_parent_folder(*output);

    // PowerShell hands everything after -File and the script path to the script, so its own
    // switches must stand before -File and the dashboard's parameters after it. Bypass applies to
    // this one process and leaves the machine's policy as it is.
    std::vector<std::string> argv = {runner, "-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                     path_to_utf8(script), "-Engine", path_to_utf8(s.engine), "-Out",
                                     path_to_utf8(s.out), "-HistoryLimit", std::to_string(s.history_limit)};
    add_parameter(argv, "-JsonOut", s.json);
    add_parameter(argv, "-SummaryOut", s.summary);
    add_parameter(argv, "-ReleaseNotesOut", s.release_notes);
    add_parameter(argv, "-HistoryIn", s.history_in);
    add_parameter(argv, "-HistoryOut", s.history_out);
    add_parameter(argv, "-NativePerfIn", s.native_perf);

    std::string output;
    const int status = run_capture_merged_status(argv, output);
    // On failure the captured text goes to the error stream and the command returns 1; the
    // script's own code is kept in the message.
    if (status != 0) {
        std::cerr << output;
        err("bench-dashboard failed with exit code " + std::to_string(status));
        return 1;
    }
    std::cout << output;
    ok("benchmark dashboard: " + path_to_generic_utf8(s.out));
    report_artifact("JSON: ", s.json);
    report_artifact("summary: ", s.summary);
    report_artifact("release notes: ", s.release_notes);
    report_artifact("history: ", s.history_out);
    report_artifact("native performance: ", s.native_perf);
    return 0;
}

}  // namespace ZevoPkg
