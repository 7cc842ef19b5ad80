// `zevopkg update [name] [--json report.json]`: installs the newer versions
// outdated finds. A range the user wrote in the manifest stays there; a
// failed install leaves the other updates in place.
#include <iostream>
#include <string>
#include <vector>

#include "commands/install.h"
#include "core/commands.h"
#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/one_word_options.h"
#include "core/outdated_packages.h"
#include "core/package_store.h"
#include "core/report_rows.h"
#include "core/text.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace {

// One successful update. A package whose install failed gets no row and shows up only in the
// failure count.
struct UpdatedPackageReport {
    std::string name;
    std::string previous;
    std::string installed;
    std::string dependency_spec;
    std::string bundle;
    std::string hash;
    std::string owner;
};

// The two counts come from different places: updated_count is the number of rows, failed_count is
// passed in. With 3 outdated packages of which 1 fails, the report says 2 and 1, with "passed"
// false.
bool write_update_json_report(const std::string& report, const std::string& query, bool passed, std::size_t failed,
                              const std::vector<UpdatedPackageReport>& rows) {
    std::vector<JsonMembers> members;
    for (const UpdatedPackageReport& r : rows)
        members.push_back({{"name", json_quote(r.name)},
                           {"previous", json_quote(r.previous)},
                           {"installed", json_quote(r.installed)},
                           {"dependency_spec", json_quote(r.dependency_spec)},
                           {"bundle", json_quote(r.bundle)},
                           {"hash", json_quote(r.hash)},
                           {"owner", json_quote(r.owner)}});
    // Header values are handed over as finished JSON text, which is why the schema carries its own
    // quotes while the counts are bare numbers.
    return try_write_all(report, package_rows_document({{"schema", "\"zevo.package.update.v1\""},
                                                        {"query", json_quote(query)},
                                                        {"passed", json_bool(passed)},
                                                        {"updated_count", std::to_string(rows.size())},
                                                        {"failed_count", std::to_string(failed)}},
                                                       members));
}

// False (after the error line) when the report could not be written.
bool report_update(const std::string& report, const std::string& query, bool passed, std::size_t failed,
                   const std::vector<UpdatedPackageReport>& rows) {
    const std::string shown = path_to_generic_utf8(report);
    if (!write_update_json_report(report, query, passed, failed, rows)) {
        err("failed to write update JSON report: " + shown);
        return false;
    }
    ok("update report written: " + shown);
    return true;
}

}  // namespace

// Works in three steps: read the arguments, ask for the outdated packages, then install them one
// at a time. A requested report is written on the path with nothing to update as well as after the
// installs, but not after a bad argument or a failed lookup.
int cmd_update(const Args& args) {
    std::string name, report;
    // A separate flag rather than a test for an empty name, so an empty argument also counts as
    // the one name allowed and a second word after it is refused.
    bool named = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        // A negative result ends the command, a positive one means the argument belonged to the
        // report option, and 0 leaves it to be read here as help or a name.
        const int taken = take_report_option(args, i, report, "update --json requires an output path");
        if (taken < 0) return 1;
        if (taken > 0) continue;
        if (args[i] == "--help" || args[i] == "-h") {
            std::cout << "Usage: zevopkg update [name] [--json report.json]\n";
            return 0;
        } else if (named) {
            err("update accepts one optional package name and optional --json");
            return 1;
        } else {
            name = args[i];
            named = true;
        }
    }
    std::string error;
    const std::vector<OutdatedPackage> outdated = find_outdated_packages(name, error);
    // The error is tested before the list, because an empty list after a failed lookup would
    // otherwise be announced as no updates available.
    if (!error.empty()) {
        err(error);
        return 1;
    }
    // The lookup gets the name as typed; the normalized form is used for the report and the
    // message. It is empty when no name was given, and the message then leaves out the " for ..."
    // part.
    const std::string query = normalize_name(name);
    if (outdated.empty()) {
        // Having nothing to update is a success: the report says passed with both counts 0, and
        // the exit code is 0 unless that report cannot be written.
        if (!report.empty() && !report_update(report, query, true, 0, {})) return 1;
        std::cout << "No package updates available" << (query.empty() ? "" : " for " + query) << '\n';
        return 0;
    }
    std::size_t failures = 0;
    std::vector<UpdatedPackageReport> rows;
    for (const OutdatedPackage& p : outdated) {
        std::cout << "Updating " << p.installed.name << " " << p.installed.version << " -> " << p.latest.version
                  << '\n';
        if (install_package(p.installed.name + "@" + p.latest.version, true) != 0) {
            ++failures;
            continue;
        }
        // Done only after a successful install, so a failed one does not change the manifest here.
        // An empty spec means there is nothing to write back.
        if (!p.dependency_spec.empty()) set_dependency(p.installed.name, p.dependency_spec);
        rows.push_back({p.installed.name, p.installed.version, p.latest.version, p.dependency_spec, p.latest.bundle,
                        p.latest.hash, p.latest.owner});
    }
    // The report comes before the failure exit, so a partly failed run still leaves a record of
    // what was updated.
    if (!report.empty() && !report_update(report, query, failures == 0, failures, rows)) return 1;
    if (failures) {
        err("package update failed");
        return 1;
    }
    // Reached only with no failures, so the number of outdated packages equals the number
    // installed.
    ok("updated " + std::to_string(outdated.size()) + " package(s)");
    return 0;
}

}  // namespace ZevoPkg
