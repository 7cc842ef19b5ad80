// zevopkg test: every test script of a package in its own engine process,
// with a JSON report every time and JUnit XML on request.
#include <iostream>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/engine_path.h"
#include "core/host_text.h"
#include "core/whole_files.h"
#include "tools/source_runs.h"
#include "tools/test_discovery.h"
#include "tools/test_reports.h"
#include "tools/test_runner.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Prints only on failure; the "wrote" lines are left to the caller, which prints them after the
// summary.
bool write_test_file(const fs::path& path, const std::string& text) {
    if (write_all(path, text)) return true;
    err("failed to write " + path_to_generic_utf8(path));
    return false;
}

}  // namespace

// Runs the tests one after another, keeps a record of each, then writes the reports and gives the
// verdict.
int run_package_tests(const fs::path& root, const fs::path& report, const fs::path& junit, bool jit) {
    const std::vector<fs::path> tests = discover_tests(root);
    // Returns before any report is written, so a report from an earlier run stays on disk
    // unchanged.
    if (tests.empty()) {
        err("no Zevo tests found under " + path_to_generic_utf8(root));
        return 1;
    }
    // A single test file given as the root would be named "." below
    // itself; it is named below its folder instead.
    SourcePackage package;
    package.base = fs::is_regular_file(root) ? root.parent_path() : root;
    package.engine = test_engine_path();
    // Only base and engine of the package are filled, because run_engine_on_source reads nothing
    // else from it.
    TestRunSummary run;
    run.engine = package.engine;
    run.jit = jit;
    const std::vector<std::string> options = jit ? std::vector<std::string>{"--jit"} : std::vector<std::string>{};
    std::vector<PackageTestResult> results;
    results.reserve(tests.size());
    for (const fs::path& test : tests) {
        PackageTestResult result = run_engine_on_source(package, options, test);
        // The exit code alone decides; the output is not searched for signs of failure. Status and
        // counter are set together, so passed plus failed equals the number of records, as the
        // reports expect.
        if (result.exit_code == 0) {
            result.status = "pass";
            print_source_line("[PASS] ", result);
            ++run.passed;
        } else {
            result.status = "fail";
            print_failed_source(result);
            ++run.failed;
        }
        // Has to come after the printing, since the move takes the record's text away.
        results.push_back(std::move(result));
    }
    // The reports are written before the verdict so that a failed run has them too. If the JSON
    // report cannot be written, the JUnit file is not tried and the summary line is not printed.
    if (!write_test_file(report, test_report_json(run, results))) return 1;
    if (!junit.empty() && !write_test_file(junit, test_report_junit(run, results))) return 1;
    std::cout << "Zevo tests: " << run.passed << " passed, " << run.failed << " failed\n";
    ok("wrote " + path_to_generic_utf8(report));
    if (!junit.empty()) ok("wrote " + path_to_generic_utf8(junit));
    if (run.failed != 0) {
        err("test run failed");
        return 1;
    }
    return 0;
}

// Parses the words after the command, then hands over to run_package_tests; nothing is run before
// all words have been accepted.
int cmd_test(const Args& args) {
    fs::path root = fs::current_path();
    // The default lies in the current folder, not in the tested one: "zevopkg test demo" writes
    // its report beside demo, not inside it.
    fs::path report = fs::current_path() / "zevo-test-report.json";
    fs::path junit;
    bool jit = true;
    bool has_root = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the word after the option as its path. Advancing i here keeps the loop from
        // reading that word again as the test root. A missing or empty word is refused and i stays
        // where it was.
        const auto value = [&](fs::path& into) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                err(arg + " requires a path");
                return false;
            }
            into = fs::path(args[++i]);
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << "Usage:\n  zevopkg test [path] [--json file.json|--report file.json] [--junit file.xml] "
                         "[--no-jit]\n";
            return 0;
        } else if (arg == "--json" || arg == "--report" || arg == "-r") {
            if (!value(report)) return 1;
        } else if (arg.rfind("--json=", 0) == 0) {
            // "--json=" is 7 characters long, so a size of 7 means no path follows;
            // "--json=out.json" yields "out.json" from position 7.
            if (arg.size() == 7) {
                err("test --json requires a path");
                return 1;
            }
            report = fs::path(arg.substr(7));
        } else if (arg == "--junit") {
            if (!value(junit)) return 1;
        } else if (arg == "--no-jit") {
            // Catches a second path as well as any dash word not matched above, so a mistyped
            // option is not taken for a folder.
            jit = false;
        } else if (has_root || (!arg.empty() && arg[0] == '-')) {
            err("unexpected test argument: " + arg);
            return 1;
        } else {
            root = fs::path(arg);
            has_root = true;
        }
    }
    return run_package_tests(root, report, junit, jit);
}

}  // namespace ZevoPkg
