// The five commands whose few options the entry reads itself. Every error
// here ends the run with status 1 before any file is touched.
#include <iostream>
#include <string>

#include "core/command_table.h"
#include "core/console_lines.h"
#include "core/one_word_options.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

bool is_help(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Returns 0 because asking for help is a successful run, and callers pass this on as the exit
// status.
int print_usage_line(const char* line) {
    std::cout << line << '\n';
    return 0;
}

// resolve and list: nothing but bare --json flags.
int json_flag_only(const Args& args, const char* usage_line, const char* error, bool& json) {
    // Arguments are judged from left to right and the first decisive one ends the scan: "--json
    // --help" prints the usage, while "x --help" reports the error.
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (is_help(args[i])) {
            return print_usage_line(usage_line);
        } else {
            err(error);
            return 1;
        }
    }
    // Any status of 0 or more ends the command; -1 says the options were accepted and the command
    // should run.
    return -1;
}

}  // namespace

// Follows the same convention as json_flag_only: -1 to go on, otherwise the final exit status. On
// -1 the report text is empty when no --json was given.
int lock_options(const Args& args, std::string& report) {
    report.clear();
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A negative result ends the run with status 1, a positive one means the argument was
        // consumed, and zero leaves it to the checks below.
        const int taken = take_report_option(args, i, report, "lock --json requires an output path");
        if (taken < 0) return 1;
        if (taken > 0) continue;
        if (is_help(arg)) {
            return print_usage_line("Usage: zevopkg lock [--json report.json]");
        } else {
            err("lock accepts only optional --json");
            return 1;
        }
    }
    return -1;
}

int entry_lock(const Args& args) {
    std::string report;
    const int early = lock_options(args, report);
    return early >= 0 ? early : run_lock_command(report);
}

int entry_resolve(const Args& args) {
    bool json = false;
    const int early = json_flag_only(args, "Usage: zevopkg resolve [--json]", "resolve accepts only --json", json);
    return early >= 0 ? early : run_resolve_command(json);
}

int entry_list(const Args& args) {
    bool json = false;
    const int early = json_flag_only(args, "Usage: zevopkg list [--json]", "list accepts only --json", json);
    return early >= 0 ? early : run_list_command(json);
}

int entry_tree(const Args& args) {
    bool json = false;
    const int early = json_flag_only(args, "Usage: zevopkg tree [--json]", "tree accepts only --json", json);
    return early >= 0 ? early : cmd_tree(json);
}

int entry_why(const Args& args) {
    bool json = false;
    // Kept apart from the text of the name, so that an empty argument also counts as the one name
    // and a second one after it is refused.
    bool named = false;
    std::string name;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (is_help(args[i])) {
            return print_usage_line("Usage: zevopkg why <name> [--json]");
        } else if (named) {
            err("why accepts one package name and optional --json");
            return 1;
        } else {
            name = args[i];
            named = true;
        }
    }
    // Normalising before the test gives a name that normalises to nothing the same error as a
    // missing one.
    name = normalize_name(name);
    if (name.empty()) {
        err("why requires a package name");
        return 1;
    }
    return run_why_command(name, json);
}

}  // namespace ZevoPkg
