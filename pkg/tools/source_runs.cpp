/*
 * Turns a path into a list of sources, runs the engine on one source at a time and renders the
 * resulting records as console lines and JSON. A run needs only the engine and base of the
 * package, so a caller may fill those two itself, as the package test run does, instead of opening
 * the package here. The engine step leaves the status empty, and the caller sets it before the
 * records go into a report.
 */
#include "tools/source_runs.h"

#include <iostream>

#include "base/report_text.h"
#include "core/console_lines.h"
#include "core/engine_path.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/package_files.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

bool open_source_package(const std::string& path_text, std::string_view word, SourcePackage& package) {
    const fs::path target = path_text.empty() ? fs::current_path() : fs::path(path_text);
    // Checked first so that a mistyped path gets its own message and is not reported as a folder
    // without sources.
    if (!fs::exists(target)) {
        err(std::string(word) + " path not found: " + path_to_generic_utf8(target));
        return false;
    }
    package.files = package_zevo_files(target);
    // On this failure base, root and engine are still unset, so the package is usable only after a
    // true result.
    if (package.files.empty()) {
        err("no Zevo files found under " + path_to_generic_utf8(target));
        return false;
    }
    package.base = fs::is_regular_file(target) ? target.parent_path() : target;
    package.root = path_to_generic_utf8(target);
    package.engine = test_engine_path();
    return true;
}

PackageFileResult run_engine_on_source(const SourcePackage& package, const std::vector<std::string>& options,
                                       const fs::path& file) {
    std::vector<std::string> argv;
    // The two extra places are for the engine in front and the file at the end: with one option
    // the list is engine, "--jit", file.
    argv.reserve(options.size() + 2);
    argv.push_back(package.engine);
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(argument_path(file));
    EngineRun run = run_engine(argv);
    PackageFileResult result;
    // Records carry the name below the base, which keeps console lines and reports independent of
    // where the package lies.
    result.path = relative_name(file, package.base);
    result.exit_code = run.status;
    result.duration_ms = run.duration_ms;
    // Moved, not copied, since the captured text can be long and the local run is not used again.
    result.output = std::move(run.output);
    return result;
}

void print_source_line(std::string_view marker, const PackageFileResult& result) {
    std::cout << marker << path_to_generic_utf8(result.path) << " (" << result.duration_ms << " ms)\n";
}

void print_failed_source(const PackageFileResult& result) {
    print_source_line("[FAIL] ", result);
    std::cout << result.output;
}

namespace {

// Reports are strict JSON: the engine's output is kept byte for byte (it
// adds no colours of its own here), only bytes that are not UTF-8 become
// U+FFFD.
std::string file_record_json(const PackageFileResult& r) {
    return "{\"path\":" + json_quote(ZevoStd::utf8_repaired(path_to_generic_utf8(r.path))) +
           ",\"status\":" + json_quote(r.status) + ",\"exitCode\":" + std::to_string(r.exit_code) +
           ",\"durationMs\":" + std::to_string(r.duration_ms) + ",\"output\":" +
           json_quote(ZevoStd::utf8_repaired(r.output)) + "}";
}

}  // namespace

std::string file_record_lines(const std::vector<PackageFileResult>& results) {
    std::string text;
    // The comma depends on a next record existing, so the last line has none and an empty list
    // adds nothing, leaving a valid empty array.
    for (std::size_t i = 0; i < results.size(); ++i)
        text += "    " + file_record_json(results[i]) + (i + 1 < results.size() ? ",\n" : "\n");
    return text;
}

// The value is inserted as it stands, so text must be quoted by the caller: key "ok" with value
// "true" gives the boolean member "ok": true. The line ends in a comma and therefore always needs
// another member after it.
std::string report_member(std::string_view key, std::string_view value) {
    std::string line = "  \"";
    line += key;
    line += "\": ";
    line += value;
    line += ",\n";
    return line;
}

bool write_source_report(const fs::path& report, std::string_view word, const std::string& head,
                         const std::vector<PackageFileResult>& results) {
    if (report.empty()) return true;
    // "files" always follows the head, which is what makes the comma ending each head line valid.
    const std::string text = "{\n" + head + "  \"files\": [\n" + file_record_lines(results) + "  ]\n}\n";
    const std::string shown = path_to_generic_utf8(report);
    if (!write_all(report, text)) {
        err("failed to write " + std::string(word) + " JSON report: " + shown);
        return false;
    }
    ok(std::string(word) + " report written: " + shown);
    return true;
}

}  // namespace ZevoPkg
