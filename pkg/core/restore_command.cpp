// `zevopkg restore [--json report.json]`: installs every package of the
// resolved graph that is not present at its resolved version, from where
// resolution found it, and records the direct dependencies again. Only
// sources resolution accepted are used, so a published manifest cannot have
// a local folder copied into the store.
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_graph.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/install.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/one_word_options.h"
#include "core/package_store.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// One row of the report. The action is "ok" when the version was already there, "installed" or
// "failed" after an install, and "missing_source" when there was nothing to install from. Both
// installed flags come from looking at the store, not from the action.
struct RestorePackageReport {
    std::string name;
    std::string version;
    std::string source;
    std::string destination;
    std::string action;
    std::string dependency_spec;
    std::string requirements;
    bool direct = false;
    bool from_registry = false;
    bool from_file = false;
    bool installed_before = false;
    bool installed_after = false;
};

const char* flag(bool b) { return b ? "true" : "false"; }

// Writes the same layout for both outcomes: after a failed resolution rows is empty and errors is
// filled, after an install pass errors is empty and failures show only in the rows.
bool write_restore_json_report(const fs::path& report, const fs::path& root, bool passed, std::size_t failed,
                               const std::vector<RestorePackageReport>& rows, const std::vector<std::string>& errors) {
    const ProjectIdentity project = project_identity(read_all(root / kManifest), root);
    std::string out = "{\n  \"schema\": \"zevo.package.restore.v1\",\n";
    out += std::string("  \"passed\": ") + flag(passed) + ",\n";
    out += "  \"root\": {\"name\":" + json_quote(project.name) + ",\"version\":" + json_quote(project.version) +
           ",\"path\":" + json_quote(path_to_generic_utf8(root)) + "},\n";
    out += "  \"package_count\": " + std::to_string(rows.size()) + ",\n";
    out += "  \"failed_count\": " + std::to_string(failed) + ",\n";
    out += "  \"packages\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RestorePackageReport& r = rows[i];
        out += i ? ",\n    {\n" : "\n    {\n";
        out += "      \"name\": " + json_quote(r.name) + ",\n";
        out += "      \"version\": " + json_quote(r.version) + ",\n";
        out += "      \"source\": " + json_quote(r.source) + ",\n";
        out += "      \"destination\": " + json_quote(r.destination) + ",\n";
        out += "      \"action\": " + json_quote(r.action) + ",\n";
        out += std::string("      \"direct\": ") + flag(r.direct) + ",\n";
        out += "      \"dependency_spec\": " + json_quote(r.dependency_spec) + ",\n";
        out += "      \"requirements\": " + json_quote(r.requirements) + ",\n";
        out += std::string("      \"from_registry\": ") + flag(r.from_registry) + ",\n";
        out += std::string("      \"from_file\": ") + flag(r.from_file) + ",\n";
        out += std::string("      \"installed_before\": ") + flag(r.installed_before) + ",\n";
        out += std::string("      \"installed_after\": ") + flag(r.installed_after) + "\n";
        out += "    }";
    }
    out += rows.empty() ? "],\n" : "\n  ],\n";
    out += "  \"errors\": [";
    for (std::size_t i = 0; i < errors.size(); ++i) out += (i ? ",\n    " : "\n    ") + json_quote(errors[i]);
    out += errors.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return try_write_all(report, out);
}

// False (after the error line) when the report could not be written.
bool report_restore(const fs::path& report, const fs::path& root, bool passed, std::size_t failed,
                    const std::vector<RestorePackageReport>& rows, const std::vector<std::string>& errors) {
    const std::string shown = path_to_generic_utf8(report);
    if (!write_restore_json_report(report, root, passed, failed, rows, errors)) {
        err("failed to write restore JSON report: " + shown);
        return false;
    }
    ok("restore report written: " + shown);
    return true;
}

// The store holds the package at exactly this version.
bool installed_at(const fs::path& folder, const std::string& version) {
    // With the error_code form a folder that cannot be examined counts as not installed instead of
    // throwing. The manifest is read only when the folder exists.
    std::error_code ec;
    return fs::exists(folder, ec) && manifest_field(read_all(folder / kManifest), "version", "0.0.0") == version;
}

// Runs in three stages: resolve the graph, bring each package to its resolved version, then
// report. Nothing is installed unless the whole graph resolved, but once installing starts one
// failure does not stop the rest. An empty report path means no report was asked for.
int run_restore(const fs::path& report) {
    const std::string manifest = read_all(kManifest);
    if (manifest.empty()) {
        err("zevo.pkg.json not found");
        return 1;
    }
    std::map<std::string, std::string> direct;
    // If the manifest names a package twice, the later spec wins.
    for (const DependencySpec& spec : manifest_dependency_specs(manifest)) direct[spec.name] = spec.spec;
    // An existing folder is no error here; any real failure throws, as no error_code is passed.
    fs::create_directories(kPackages);

    const fs::path root = fs::current_path();
    const DependencyGraph graph = resolve_dependency_graph(root, true);
    if (!graph.ok()) {
        // The failed count is the number of resolution errors here, since no package was tried. If
        // the report cannot be written, its own error line is the last one printed.
        if (!report.empty() && !report_restore(report, root, false, graph.errors.size(), {}, graph.errors)) return 1;
        err("dependency resolution failed");
        return 1;
    }

    std::size_t failures = 0;
    std::vector<RestorePackageReport> rows;
    for (const auto& [key, entry] : graph.packages) {
        const fs::path folder = package_dir(entry.name);
        RestorePackageReport row;
        row.name = entry.name;
        row.version = entry.version;
        row.source = entry.source;
        // The destination is filled in for every row, including those whose install fails.
        row.destination = path_to_generic_utf8(folder);
        row.requirements = dependency_requirement_summary(entry.requirements);
        row.from_registry = entry.from_registry;
        row.from_file = entry.from_file;
        // Taken before any install so that the report can show what this run changed.
        row.installed_before = installed_at(folder, entry.version);
        // Packages not found here are transitive: they keep direct false and an empty
        // dependency_spec, and are not recorded in the manifest below.
        const auto named = direct.find(entry.name);
        if (named != direct.end()) {
            row.direct = true;
            row.dependency_spec = named->second;
        }

        if (row.installed_before) {
            row.action = "ok";
            std::cout << "[ok] " << entry.name << "@" << entry.version << '\n';
        } else {
            const std::string source =
                entry.from_registry ? entry.name + "@" + entry.version : path_to_generic_utf8(entry.path);
            // Only a package from outside the registry can get here, as the registry form always
            // contains at least the "@".
            if (source.empty()) {
                row.action = "missing_source";
                std::cout << "[missing] " << entry.name << " has no install source\n";
                ++failures;
            } else {
                // Replaces the source from resolution with the exact text given to the installer.
                // Rows that are "ok" or "missing_source" keep the one from resolution.
                row.source = source;
                std::cout << "[install] " << entry.name << "@" << entry.version << " from " << source << '\n';
                if (install_package(source, false) != 0) {
                    row.action = "failed";
                    // The loop goes on, so one run tries every package and the count covers all
                    // failures.
                    ++failures;
                } else {
                    row.action = "installed";
                }
            }
        }
        // Runs for each direct dependency whatever its action was, and writes the spec read before
        // the loop, not the resolved version or path.
        if (row.direct) set_dependency(entry.name, row.dependency_spec);
        // Looks at the store again instead of relying on the installer's status, so an "installed"
        // row with this flag false means the expected version is not there.
        row.installed_after = installed_at(folder, entry.version);
        rows.push_back(std::move(row));
    }

    // The report is written before the failure line and also when packages failed. Failing to
    // write it makes the command fail even if every package is present.
    if (!report.empty() && !report_restore(report, root, failures == 0, failures, rows, {})) return 1;
    if (failures) {
        err("restore failed to install dependencies");
        return 1;
    }
    ok("all manifest and transitive dependencies are present");
    return 0;
}

}  // namespace

// Checks all the arguments before any work starts, so a wrong option leaves the project untouched.
int cmd_restore(const Args& args) {
    std::string report;
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::string path;
        bool missing = false;
        if (take_json_option(args, i, path, missing)) {
            // An empty path would quietly write no report at all.
            if (missing || path.empty()) {
                err("restore --json requires an output path");
                return 1;
            }
            // When --json is given more than once, the last path is used.
            report = path;
        } else if (args[i] == "--help" || args[i] == "-h") {
            std::cout << "Usage: zevopkg restore [--json report.json]\n";
            return 0;
        } else {
            err("restore accepts only optional --json");
            return 1;
        }
    }
    return run_restore(report);
}

}  // namespace ZevoPkg
