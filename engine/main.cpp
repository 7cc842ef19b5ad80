// ZevoFinal: the engine's entry point.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/check_mode.h"
#include "cli/format_mode.h"
#include "cli/lint_mode.h"
#include "cli/repl.h"
#include "cli/script_mode.h"
#include "cli/test_mode.h"
#include "vm/gc.h"
#include "lsp/lsp_server.h"
#include "platform/allocator_tuning.h"
#include "platform/console.h"
#include "platform/file_size_signal.h"
#include "stdlib/async/runtime_settings.h"
#include "stdlib/host/plugin_manifest.h"

namespace {

int run_main(int argc, char** argv) {
    using namespace zevo::cli;
    std::vector<std::string> args = command_line_args(argc, argv);
    if (!args.empty()) ZevoStd::set_runtime_executable(args[0]);
    ZevoStd::async_isolated_child_storage() = std::getenv("ZEVO_ASYNC_CHILD") != nullptr;
    // Before any script code runs, so a script cannot rewrite its own policy.
    ZevoStd::plugin_policy_capture_at_startup();

    std::string& language = message_language();
    language = "en";
    if (const char* env = std::getenv("ZEVO_LANG")) {
        std::string lang = normalize_language(env);
        if (!lang.empty()) language = lang;
    }

    EngineOptions opts;
    OptionOutcome outcome = parse_options(args, opts, language);
    if (outcome.exit_now) return outcome.exit_status;
    // The user (or a runner that captures the output for a report) asks for
    // none of the engine's own colours.
    if (const char* no_color = std::getenv("NO_COLOR"); no_color && *no_color) zevo_set_engine_colour(false);
    if (opts.lsp) {
        zevo::lsp::lsp_run(opts.strict_syntax);
        return 0;
    }

    if (opts.compile && !opts.strict_types) {
        std::cerr << "[Error] --compile requires strict type safety; --legacy-types is only available "
                     "for source execution, checking, and tests.\n";
        return 1;
    }

    if (opts.lint) return run_lint_mode(opts);
    if (opts.format) return run_format_mode(opts);
    if (opts.check) return run_check_mode(opts);
    if (opts.test) return run_test_mode(opts);
    const std::string& path = opts.script_path;
    if (!opts.load && path.size() >= 8 && path.compare(path.size() - 8, 8, ".zevo.bc") == 0) opts.load = true;
    if (opts.repl || path.empty()) return run_repl(opts);
    if (opts.load) return run_load_mode(opts);
    return run_script_mode(opts);
}

}  // namespace

int main(int argc, char** argv) {
    zevo_keep_freed_heap_memory();
    // A save past `ulimit -f` must fail as a script error, not kill the run.
    zevo_ignore_file_size_signal();
    int status = run_main(argc, argv);
    // Every way out releases the heap exactly once.
    GC::shutdown();
    std::cout.flush();
    return status;
}
