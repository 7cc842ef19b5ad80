// zevopkg tool-log: the summary of an engine tool audit log, an optional
// JSON report, and a gate for CI on denied or failed events.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/one_word_options.h"
#include "core/whole_files.h"
#include "trust/tool_log.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The square brackets mark optional words, and the "\n" at the end lets the text go to std::cout
// as it stands.
constexpr const char* kUsage =
    "Usage:\n  zevopkg tool-log <tool-audit.jsonl> [--tail n] [--fail-on-denied] [--json report.json]\n";

// The integer the word begins with ("5x" is 5); false when it begins with
// none or with one beyond the range of int.
bool leading_int(std::string_view word, int& value) {
    // from_chars takes no leading plus, so one is stepped over here: "+5" gives 5. Stepping over
    // it would also let "+-5" through as -5, which the return line refuses.
    std::size_t p = 0;
    if (p < word.size() && word[p] == '+') ++p;
    const char* first = word.data() + p;
    const auto [ptr, ec] = std::from_chars(first, word.data() + word.size(), value);
    // The ec test must come first: for "+" alone, first is already the end of the word, and the
    // failed parse is what keeps *first from being read.
    return ec == std::errc() && !(p == 1 && *first == '-');
}

struct ToolLogOptions {
    fs::path log;
    std::string report;
    ToolLogReport flags;
};

// -1 to go on; otherwise the exit status (usage or error already printed).
int read_tool_log_options(const Args& args, ToolLogOptions& options) {
    // The command's own words start at index 2. Too few words is an error with status 1, while a
    // help request in that place ends with 0.
    if (args.size() < 3) {
        std::cout << kUsage;
        return 1;
    }
    if (args[2] == "--help" || args[2] == "-h") {
        std::cout << kUsage;
        return 0;
    }
    options.log = fs::path(args[2]);
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string_view tail;
        if (arg == "--fail-on-denied" || arg == "--fail-on-blocked") {
            options.flags.fail_on_denied = true;
            continue;
        }
        if (arg == "--tail") {
            if (i + 1 >= args.size()) {
                err("--tail requires a value");
                return 1;
            }
            // The increment consumes the value, so the next round does not read it as an option.
            // tail only views the word, which args keeps alive.
            tail = args[++i];
        } else if (arg.rfind("--tail=", 0) == 0) {
            tail = std::string_view(arg).substr(7);
        } else {
            // A negative result ends the command with no further message, a positive one means the
            // word was used, and zero leaves it as an unknown option.
            const int taken = take_report_option(args, i, options.report, "tool-log --json requires an output path");
            if (taken < 0) return 1;
            if (taken > 0) continue;
            err("unknown tool-log option: " + arg);
            return 1;
        }
        if (!leading_int(tail, options.flags.tail)) {
            err("--tail requires an integer");
            return 1;
        }
        // "--tail -3" is accepted and becomes 0, so tool_log_text is not handed a negative count.
        if (options.flags.tail < 0) options.flags.tail = 0;
    }
    return -1;
}

}  // namespace

int cmd_tool_log(const Args& args) {
    ToolLogOptions options;
    if (const int status = read_tool_log_options(args, options); status >= 0) return status;
    ToolLogSummary summary;
    if (!read_tool_log(options.log, summary)) {
        err("tool audit log not found: " + path_to_generic_utf8(options.log));
        return 1;
    }
    std::cout << tool_log_text(summary, options.log, options.flags.tail);
    const bool malformed = summary.malformed_lines > 0;
    const bool denied = options.flags.fail_on_denied && summary.bad_events > 0;
    if (!options.report.empty()) {
        // The same two conditions decide the exit status below. With two bad events and no
        // malformed line, passed is true without --fail-on-denied and false with it.
        options.flags.passed = !malformed && !denied;
        // Written before the gate, so a log that fails it still leaves its report.
        if (!try_write_all(options.report, tool_log_report(summary, options.log, options.flags))) {
            err("failed to write tool-log JSON report: " + path_to_generic_utf8(options.report));
            return 1;
        }
        ok("tool-log report written: " + path_to_generic_utf8(options.report));
    }
    // Malformed lines fail the command whatever the options say. When both conditions hold, this
    // is the one message printed.
    if (malformed) {
        err("tool audit log contains malformed lines");
        return 1;
    }
    if (denied) {
        err("tool audit log contains denied or failed events");
        return 1;
    }
    return 0;
}

}  // namespace ZevoPkg
