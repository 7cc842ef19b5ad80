// `zevopkg restore [--json report.json]`: installs every package of the
// resolved graph that is not present at its resolved version (with the
// content the lock file records for that version, when it records one),
// from where resolution found it, and records the direct dependencies
// again. Only
// sources resolution accepted are used, so a published manifest cannot have
// a local folder copied into the store.
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "commands/install.h"
#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_graph.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/lockfile.h"
#include "core/one_word_options.h"
#include "core/package_store.h"
#include "core/report_rows.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "trust/package_hash.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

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

bool write_restore_json_report(const fs::path& report, const fs::path& root, bool passed, std::size_t failed,
                               const std::vector<RestorePackageReport>& rows, const std::vector<std::string>& errors) {
    const ProjectIdentity project = project_identity(read_all(root / kManifest), root);
    std::string out = "{\n  \"schema\": \"zevo.package.restore.v1\",\n";
    out += "  \"passed\": " + json_bool(passed) + ",\n";
    out += "  \"root\": {\"name\":" + json_quote(project.name) + ",\"version\":" + json_quote(project.version) +
           ",\"path\":" + json_quote(path_to_generic_utf8(root)) + "},\n";
    out += "  \"package_count\": " + std::to_string(rows.size()) + ",\n";
    out += "  \"failed_count\": " + std::to_string(failed) + ",\n";
    std::vector<JsonMembers> members;
    for (const RestorePackageReport& r : rows)
        members.push_back({{"name", json_quote(r.name)},
                           {"version", json_quote(r.version)},
                           {"source", json_quote(r.source)},
                           {"destination", json_quote(r.destination)},
                           {"action", json_quote(r.action)},
                           {"direct", json_bool(r.direct)},
                           {"dependency_spec", json_quote(r.dependency_spec)},
                           {"requirements", json_quote(r.requirements)},
                           {"from_registry", json_bool(r.from_registry)},
                           {"from_file", json_bool(r.from_file)},
                           {"installed_before", json_bool(r.installed_before)},
                           {"installed_after", json_bool(r.installed_after)}});
    out += "  \"packages\": " + report_rows_array(members) + ",\n";
    out += "  \"errors\": " + report_strings_array(errors) + "\n}\n";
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
    std::error_code ec;
    return fs::exists(folder, ec) && manifest_field(read_all(folder / kManifest), "version", "0.0.0") == version;
}

// The lock file's hash for the package at this version; empty when the
// lock file records none, or records another version.
std::string locked_hash(const std::vector<LockedPackage>& locked, const std::string& name, const std::string& version) {
    for (const LockedPackage& entry : locked)
        if (entry.name == normalize_name(name) && entry.version == version) return entry.hash;
    return "";
}

// A folder at the right version is only taken as it stands when its
// content is what was locked: a folder left half copied or half deleted
// still names the version in its manifest.
bool content_matches(const fs::path& folder, const std::string& hash) {
    return hash.empty() || package_hash(folder) == hash;
}

int run_restore(const fs::path& report) {
    const std::string manifest = read_all(kManifest);
    if (manifest.empty()) {
        err("zevo.pkg.json not found");
        return 1;
    }
    std::map<std::string, std::string> direct;
    for (const DependencySpec& spec : manifest_dependency_specs(manifest)) direct[spec.name] = spec.spec;
    fs::create_directories(kPackages);

    const fs::path root = fs::current_path();
    const DependencyGraph graph = resolve_dependency_graph(root, true);
    if (!graph.ok()) {
        if (!report.empty() && !report_restore(report, root, false, graph.errors.size(), {}, graph.errors)) return 1;
        err("dependency resolution failed");
        return 1;
    }

    const std::vector<LockedPackage> locked = parse_lockfile_entries(read_all(kLockfile));
    std::size_t failures = 0;
    std::vector<RestorePackageReport> rows;
    for (const auto& [key, entry] : graph.packages) {
        const fs::path folder = package_dir(entry.name);
        RestorePackageReport row;
        row.name = entry.name;
        row.version = entry.version;
        row.source = entry.source;
        row.destination = path_to_generic_utf8(folder);
        row.requirements = dependency_requirement_summary(entry.requirements);
        row.from_registry = entry.from_registry;
        row.from_file = entry.from_file;
        row.installed_before = installed_at(folder, entry.version);
        const auto named = direct.find(entry.name);
        if (named != direct.end()) {
            row.direct = true;
            row.dependency_spec = named->second;
        }

        const std::string hash = locked_hash(locked, entry.name, entry.version);
        if (row.installed_before && content_matches(folder, hash)) {
            row.action = "ok";
            std::cout << "[ok] " << entry.name << "@" << entry.version << '\n';
        } else {
            // A package that resolution took from the store came from the
            // registry (a file: dependency resolves to its folder): a changed
            // copy is fetched again, never copied onto itself.
            const std::string source = entry.from_registry || entry.installed ? entry.name + "@" + entry.version
                                                                              : path_to_generic_utf8(entry.path);
            if (source.empty()) {
                row.action = "missing_source";
                std::cout << "[missing] " << entry.name << " has no install source\n";
                ++failures;
            } else {
                row.source = source;
                std::cout << "[install] " << entry.name << "@" << entry.version << " from " << source << '\n';
                // What landed must be the resolved version with the locked
                // content before it counts as installed.
                if (install_package(source, false, "", hash) != 0) {
                    row.action = "failed";
                    ++failures;
                } else if (!installed_at(folder, entry.version) || !content_matches(folder, hash)) {
                    err("restore installed something other than " + entry.name + "@" + entry.version);
                    row.action = "failed";
                    ++failures;
                } else {
                    row.action = "installed";
                }
            }
        }
        if (row.direct) set_dependency(entry.name, row.dependency_spec);
        row.installed_after = installed_at(folder, entry.version);
        rows.push_back(std::move(row));
    }

    if (!report.empty() && !report_restore(report, root, failures == 0, failures, rows, {})) return 1;
    if (failures) {
        err("restore failed to install dependencies");
        return 1;
    }
    ok("all manifest and transitive dependencies are present");
    return 0;
}

}  // namespace

int cmd_restore(const Args& args) {
    std::string report;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const int taken = take_report_option(args, i, report, "restore --json requires an output path");
        if (taken < 0) return 1;
        if (taken > 0) continue;
        if (args[i] == "--help" || args[i] == "-h") {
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
