// zevopkg audit: the package audit printed, the critical advisories of
// installed dependencies added, the reports written and the verdict.
#include <filesystem>
#include <iostream>
#include <string>

#include "core/command_table.h"
#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_specs.h"
#include "core/file_names.h"
#include "core/folder_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "registry/advisories.h"
#include "trust/audit/audit.h"
#include "trust/audit/audit_reports.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Advisories of installed dependencies: every one is printed, the critical
// ones are findings too. Returns how many were findings.
int dependency_advisories(const fs::path& root, AuditFindings* findings) {
    const std::string manifest = read_all(root / kManifest);
    // Without manifest text there are no dependencies to look up, so the package simply adds no
    // findings here.
    if (manifest.empty()) return 0;
    int count = 0;
    for (const DependencySpec& dependency : manifest_dependency_specs(manifest)) {
        // The name becomes part of a path just below, so one that is not a plain folder name is
        // refused first. It gets an error line but does not raise the count.
        if (!is_plain_folder_name(dependency.name)) {
            err("refusing to read dependency: " + not_plain_folder_name("package name", dependency.name));
            continue;
        }
        // The version comes from the installed copy's own manifest, not from the root manifest's
        // entry, so advisories are matched to what is really there. A dependency with no manifest
        // text or no version is passed over silently.
        const fs::path installed = root / kPackages / dependency.name / kManifest;
        const std::string text = read_all(installed);
        if (text.empty()) continue;
        const std::string version = manifest_field(text, "version", "");
        if (version.empty()) continue;
        for (const RegistryAdvisory& advisory : registry_active_advisories_for_package(dependency.name, version)) {
            // In lower case so that "Critical" also matches the test below and the printed lines
            // look alike.
            const std::string severity = lowercase_copy(advisory.severity);
            // Begins with "[audit] " because the same line serves as the finding's message, which
            // must start that way. An advisory without a title is named by its id.
            const std::string line = "[audit] dependency advisory " + severity + " " + dependency.name + "@" +
                                     version + ": " + (advisory.title.empty() ? advisory.id : advisory.title);
            if (severity == "critical") {
                record_audit_finding(findings, "registry_advisory", line, installed, 0);
                // Counted here and not taken from the list, which may be null when no report was
                // asked for.
                ++count;
            }
            std::cout << line << '\n';
        }
    }
    return count;
}

// The two texts differ in form: "what" is a noun for the error line, while "done" is a whole
// prefix that brings its own ": ".
bool write_report(const fs::path& path, const std::string& text, const char* what, const char* done) {
    if (!try_write_all(path, text)) {
        err(std::string("failed to write ") + what + ": " + path_to_generic_utf8(path));
        return false;
    }
    ok(std::string(done) + path_to_generic_utf8(path));
    return true;
}

// "--name path" or "--name=path": 1 when taken, 0 when args[i] is another
// word, -1 after the error line for a missing path.
int take_path_option(const Args& args, std::size_t& i, const std::string& name, std::string& path) {
    const std::string& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            err("audit " + name + " requires an output path");
            return -1;
        }
        // Moves the caller's index onto the path word, so the caller's loop goes on after it.
        path = args[++i];
        return 1;
    }
    // The "=" is part of the comparison, so a longer word such as "--jsonx" is not taken. For
    // "--json=a.json" the path starts at 6 + 1 = 7, giving "a.json".
    if (arg.rfind(name + "=", 0) != 0) return 0;
    path = arg.substr(name.size() + 1);
    if (path.empty()) {
        err("audit " + name + " requires an output path");
        return -1;
    }
    return 1;
}

}  // namespace

int run_audit_command(const std::string& root_text, const fs::path& json_path, const fs::path& sarif_path) {
    const fs::path root = root_text.empty() ? fs::current_path() : fs::path(root_text);
    AuditFindings list;
    // Findings are collected only when a report will use them. The verdict rests on the returned
    // counts, so it is the same with a null list.
    AuditFindings* findings = json_path.empty() && sarif_path.empty() ? nullptr : &list;
    int count = audit_package_findings(root, true, findings);
    // Added before any report is written, so the reports and the verdict include the critical
    // advisories.
    count += dependency_advisories(root, findings);
    // A failed JSON write ends the command at once: the SARIF log is not tried and no verdict is
    // printed.
    if (!json_path.empty() &&
        !write_report(json_path, audit_json_report(root, list, count), "audit JSON report", "audit report written: "))
        return 1;
    if (!sarif_path.empty() &&
        !write_report(sarif_path, audit_sarif_log(root, list), "audit SARIF report", "audit SARIF report written: "))
        return 1;
    // Comes after the reports so that an audit with findings still leaves them on disk.
    if (count != 0) {
        err("audit found " + std::to_string(count) + " risky pattern(s)");
        return 1;
    }
    ok("audit passed");
    return 0;
}

int cmd_audit(int argc, char** argv) {
    const Args args = command_line_args(argc, argv);
    std::string path, json_path, sarif_path;
    bool has_path = false;
    // Starts at 2 to pass over the program name and the command word. Each word is offered to
    // "--json", then to "--sarif", and only then read as help or as the path.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const int json = take_path_option(args, i, "--json", json_path);
        if (json < 0) return 1;
        if (json > 0) continue;
        const int sarif = take_path_option(args, i, "--sarif", sarif_path);
        if (sarif < 0) return 1;
        if (sarif > 0) continue;
        // Help ends the command before any audit, even when a path or report option came earlier.
        if (args[i] == "--help" || args[i] == "-h") {
            std::cout << "Usage: zevopkg audit [path] [--json report.json] [--sarif report.sarif]\n";
            return 0;
        }
        // The flag, not an empty path, tells whether one was given, so an empty word uses up the
        // single place too.
        if (has_path) {
            err("audit accepts at most one path");
            return 1;
        }
        path = args[i];
        has_path = true;
    }
    return run_audit_command(path, json_path, sarif_path);
}

}  // namespace ZevoPkg
