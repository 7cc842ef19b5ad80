/*
 * Copies the process arguments into a vector, finds the table row whose word equals the second
 * argument and returns its handler's result as the exit status. Rows marked as changing the
 * project must get the project lock before their handler runs. Without a command word the usage
 * text is printed and the status is 0; an unknown word gives an error and 1. Standard exceptions
 * are caught at the outermost level and turned into an error line.
 */
#include "core/command_table.h"

#include <exception>
#include <string>
#include <string_view>

#include "core/console_lines.h"
#include "core/project_lock.h"

namespace ZevoPkg {

namespace {

using VectorHandler = int (*)(const Args&);
using RawHandler = int (*)(int, char**);

// Words are tested in this order, exactly and case-sensitively.
struct CommandRow {
    std::string_view word;
    // Each row sets either vector or raw, not both; dispatch calls raw unchecked when vector is
    // null, so a row with neither would call a null pointer.
    VectorHandler vector = nullptr;  // receives the argument vector
    RawHandler raw = nullptr;        // receives the process's argc and argv
    bool changes_project = false;    // runs under the project lock
};

// Wrappers that fix the second argument, since a row can hold only a function taking the argument
// vector alone.
int yank(const Args& args) { return cmd_yank_common(args, false); }
int unyank(const Args& args) { return cmd_yank_common(args, true); }

// A row that needs the lock has to spell out the null raw handler to reach the fourth field.
// Aliases are separate rows with the same handler, as with tree and deps.
constexpr CommandRow kCommands[] = {
    {"init", cmd_init},
    {"create", cmd_create},
    {"agent", cmd_agent},
    {"embed", cmd_embed},
    {"version", cmd_version},
    {"install", cmd_install, nullptr, true},
    {"outdated", cmd_outdated},
    {"update", cmd_update, nullptr, true},
    {"publish", cmd_publish},
    {"search", cmd_search},
    {"stats", cmd_stats},
    {"analytics", cmd_analytics},
    {"registry-health", cmd_registry_health},
    {"recover-token", cmd_recover_token},
    {"owners", cmd_owners},
    {"yanks", cmd_yanks},
    {"advisory", cmd_advisory},
    {"advisories", cmd_advisories},
    {"yank", yank},
    {"unyank", unyank},
    {"report", cmd_report},
    {"reports", cmd_reports},
    {"review-report", cmd_review_report},
    {"doctor", cmd_doctor},
    {"clean", cmd_clean},
    {"index", cmd_registry_index},
    {"lock", entry_lock, nullptr, true},
    {"sign", cmd_sign},
    {"sign-policy", cmd_sign_policy},
    {"verify", cmd_verify},
    {"verify-policy", cmd_verify_policy},
    {"verify-registry", cmd_verify_registry},
    {"trust-key", cmd_trust_key},
    {"resolve", entry_resolve},
    {"tree", entry_tree},
    {"deps", entry_tree},
    {"why", entry_why},
    {"format", nullptr, cmd_format},
    {"fmt", nullptr, cmd_format},
    {"check", nullptr, cmd_check},
    {"lint", nullptr, cmd_lint},
    {"audit", nullptr, cmd_audit},
    {"policy", cmd_policy},
    {"tool-log", cmd_tool_log},
    {"bind-c", cmd_bind_c},
    {"docs", cmd_docs},
    {"quality", cmd_quality},
    {"ci", cmd_ci},
    {"release", cmd_release},
    {"run", cmd_run},
    {"profile", cmd_profile},
    {"bench", cmd_bench},
    {"bench-dashboard", cmd_bench_dashboard},
    {"dashboard", cmd_bench_dashboard},
    {"test", cmd_test},
    {"remove", cmd_remove, nullptr, true},
    {"list", entry_list},
    {"info", cmd_info},
    {"restore", cmd_restore, nullptr, true},
};

int dispatch(const Args& args, int argc, char** argv) {
    const std::string& word = args[1];
    for (const CommandRow& row : kCommands) {
        if (row.word != word) continue;
        // Declared outside the test so that it lives until the handler has returned; for rows that
        // do not change the project it is never acquired.
        ProjectLock lock;
        if (row.changes_project && !lock.acquire()) return 1;
        return row.vector ? row.vector(args) : row.raw(argc, argv);
    }
    if (word == "help" || word == "--help" || word == "-h") {
        usage();
        return 0;
    }
    err("unknown command: " + word);
    return 1;
}

}  // namespace

Args command_line_args(int argc, char** argv) {
    Args args;
    // A null entry still takes its place, so later arguments keep their index.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv && argv[i] ? argv[i] : "");
    return args;
}

int zevopkg_main(int argc, char** argv) {
    try {
        const Args args = command_line_args(argc, argv);
        if (args.size() < 2) {
            usage();
            return 0;
        }
        return dispatch(args, argc, argv);
    } catch (const std::exception& e) {
        // By now unwinding has destroyed the ProjectLock that dispatch held.
        err(e.what());
        return 1;
    }
}

}  // namespace ZevoPkg
