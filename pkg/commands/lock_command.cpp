// `zevopkg lock [--json report.json]`: records the resolved graph as it is
// installed. Nothing reaches the disk until every package has been checked,
// so a failing run leaves the previous lock file exactly as it was.
#include <filesystem>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/package_store.h"
#include "core/report_rows.h"
#include "core/resolved_project.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "trust/package_hash.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Compares the resolved dependency graph with the package store and writes the lock file from it.
// run_lock_command makes one pass over the graph that builds both the lock text and the report
// rows, so the two describe the same packages in the same order. Any package that is absent or at
// another version ends the pass with 1. After the pass the lock file is written, and then, if a
// report path was given, lock_report turns the rows into JSON.
struct LockPackageReport {
    std::string name;
    std::string version;
    std::string spec;
    std::string source;
    std::string resolved_source;
    std::string hash;
    bool from_registry = false;
    bool from_file = false;
};

// The passed field can be a constant because the only call comes after every check has succeeded
// and the lock file is written.
std::string lock_report(const std::vector<LockPackageReport>& rows) {
    const fs::path root = fs::current_path();
    const ProjectIdentity project = project_identity(read_all(root / kManifest), root);
    std::string out = "{\n  \"schema\": \"zevo.package.lock.v1\",\n  \"passed\": true,\n";
    out += "  \"root\": {\"name\":" + json_quote(project.name) + ",\"version\":" + json_quote(project.version) +
           ",\"path\":" + json_quote(path_to_generic_utf8(root)) + "},\n";
    out += "  \"lockfile\": " + json_quote(path_to_generic_utf8(kLockfile)) + ",\n";
    out += "  \"package_count\": " + std::to_string(rows.size()) + ",\n";
    std::vector<JsonMembers> members;
    for (const LockPackageReport& r : rows)
        members.push_back({{"name", json_quote(r.name)},
                           {"version", json_quote(r.version)},
                           {"spec", json_quote(r.spec)},
                           {"source", json_quote(r.source)},
                           {"resolved_source", json_quote(r.resolved_source)},
                           {"hash", json_quote(r.hash)},
                           {"from_registry", json_bool(r.from_registry)},
                           {"from_file", json_bool(r.from_file)}});
    out += "  \"packages\": " + report_rows_array(members) + "\n}\n";
    return out;
}

}  // namespace

int run_lock_command(const fs::path& report) {
    ResolvedProject project;
    // A negative result means the project was resolved and work goes on; zero or more is the exit
    // code to return as it is.
    const int failed = resolve_current_project(project);
    if (failed >= 0) return failed;

    const auto& packages = project.graph.packages;
    std::string text = "{\n  \"version\": 1,\n  \"packages\": {\n";
    std::vector<LockPackageReport> rows;
    std::size_t index = 0;
    for (const auto& [key, entry] : packages) {
        const std::string name = normalize_name(entry.name);
        const fs::path folder = package_dir(name);
        std::error_code ec;
        // With the error code overload a folder that cannot be examined yields false and is
        // reported as not installed, instead of throwing.
        if (!fs::exists(folder, ec)) {
            err("dependency is not installed: " + name);
            return 1;
        }
        // A manifest without a version counts as 0.0.0, so it passes only if the graph also
        // resolved to 0.0.0. The comparison is plain text: 1.0 and 1.0.0 do not match.
        const std::string installed = manifest_field(read_all(folder / kManifest), "version", "0.0.0");
        if (installed != entry.version) {
            err("installed " + name + "@" + installed + " does not match resolved " + entry.version);
            return 1;
        }
        // The values are matched to the fields by position, and the first six are all strings, so
        // a swapped pair would still compile. The hash is taken from the installed folder, not
        // from the place the package was resolved from.
        LockPackageReport row{name,          installed,           dependency_requirement_summary(entry.requirements),
                              path_to_generic_utf8(folder), entry.source, package_hash(folder),
                              entry.from_registry, entry.from_file};
        // The reader takes an entry only up to its first '}'.
        const auto quoted = [](const std::string& value) { return "\"" + json_escape_braces(value) + "\""; };
        text += "    " + quoted(name) + ": {\n";
        text += "      \"version\": " + quoted(row.version) + ",\n";
        text += "      \"spec\": " + quoted(row.spec) + ",\n";
        text += "      \"source\": " + quoted(row.source) + ",\n";
        text += "      \"hash\": \"" + row.hash + "\"\n";
        // JSON allows no comma after the last entry. With two packages the index becomes 1 and a
        // comma follows, then 2 and none does.
        text += ++index == packages.size() ? "    }\n" : "    },\n";
        // The row is moved away here, so the lock text above has to be built from it first.
        rows.push_back(std::move(row));
    }
    text += "  }\n}\n";

    if (!try_write_all(kLockfile, text)) {
        err("failed to write zevo.lock.json");
        return 1;
    }
    // The lock file is already in place by now: a report that cannot be written makes the command
    // return 1 but does not undo the new lock.
    if (!report.empty()) {
        if (!try_write_all(report, lock_report(rows))) {
            err("failed to write lock JSON report: " + path_to_generic_utf8(report));
            return 1;
        }
        ok("lock report written: " + path_to_generic_utf8(report));
    }
    ok("wrote zevo.lock.json");
    return 0;
}

}  // namespace ZevoPkg
