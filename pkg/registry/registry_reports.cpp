/*
 * Parses abuse reports into sorted records, prints them as JSON and appends new ones to the local
 * file. An append reads the whole text, inserts the entry and writes the whole text back, all
 * under one RegistryLock. It edits the text instead of reparsing it, so the entries already there
 * keep their form. Stored records use camelCase keys, while the printed ones use snake_case.
 */
#include "registry/registry_reports.h"

#include <algorithm>
#include <iostream>

#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/whole_files.h"
#include "registry/local_ids.h"
#include "registry/registry_location.h"
#include "registry/registry_lock.h"
#include "registry/registry_records.h"

namespace ZevoPkg {

std::vector<RegistryReport> parse_registry_reports(std::string_view text) {
    std::vector<RegistryReport> list;
    for_each_id_record(text, [&](std::string_view object, std::string id) {
        RegistryReport r;
        r.id = std::move(id);
        r.name = manifest_field(object, "name", "");
        r.version = manifest_field(object, "version", "");
        r.status = manifest_field(object, "status", "open");
        // The inner lookup only supplies the default, so "source" matters when "reporter" is
        // absent; with neither, the reporter is empty.
        r.reporter = manifest_field(object, "reporter", manifest_field(object, "source", ""));
        r.reason = manifest_field(object, "reason", "");
        r.created_at = manifest_field(object, "createdAt", "");
        r.reviewed_by = manifest_field(object, "reviewedBy", "");
        r.reviewed_at = manifest_field(object, "reviewedAt", "");
        r.review_note = manifest_field(object, "reviewNote", "");
        list.push_back(std::move(r));
    });
    // Times are compared as text, which follows time order as long as the stamps share one
    // fixed-width UTC form. The comparison is reversed for them, and since an empty string is the
    // lowest, reports without a time come last within their status. The id settles ties.
    std::sort(list.begin(), list.end(), [](const RegistryReport& a, const RegistryReport& b) {
        if (a.status != b.status) return a.status < b.status;
        if (a.created_at != b.created_at) return a.created_at > b.created_at;
        return a.id < b.id;
    });
    return list;
}

void write_registry_report_json_object(std::ostream& out, const RegistryReport& report, std::string_view indent) {
    out << indented_string_object({{"id", report.id},
                                   {"name", report.name},
                                   {"version", report.version},
                                   {"status", report.status},
                                   {"reporter", report.reporter},
                                   {"reason", report.reason},
                                   {"created_at", report.created_at},
                                   {"reviewed_by", report.reviewed_by},
                                   {"reviewed_at", report.reviewed_at},
                                   {"review_note", report.review_note}},
                                  indent);
}

// Built by hand because "passed" is a bare true, while the record writers put every value in
// quotes.
void write_registry_report_submit_json(std::string_view source, std::string_view registry, const PackageRef& ref,
                                       std::string_view version, std::string_view reason, std::string_view id,
                                       std::string_view reporter, std::string_view status) {
    std::cout << "{\n  \"schema\": \"zevo.registry.report.v1\",\n  \"passed\": true,\n  \"source\": "
              << json_quote(source) << ",\n  \"registry\": " << json_quote(registry) << ",\n  \"id\": "
              << json_quote(id) << ",\n  \"name\": " << json_quote(ref.name) << ",\n  \"version\": "
              << json_quote(version) << ",\n  \"status\": " << json_quote(status) << ",\n  \"reporter\": "
              << json_quote(reporter) << ",\n  \"reason\": " << json_quote(reason) << "\n}\n";
}

bool append_local_registry_report(const std::string& name, const std::string& version, const std::string& reason,
                                  std::string& id, std::filesystem::path& file, std::string& error) {
    // Set before the first step that can fail, so the caller can name the file even after false.
    file = registry_root() / "reports.json";
    RegistryLock lock;  // a concurrent report would otherwise write over this one
    if (!lock.acquire(registry_root(), error)) {
        // A busy lock keeps its own message, which tells the user that another command is at work;
        // other lock failures are reported as a failed write.
        if (!lock.busy()) error = "failed to write " + path_to_generic_utf8(file);
        return false;
    }
    std::string text = read_all(file);
    id = registry_local_id(name + "@" + version + reason);
    // No createdAt is stored, so parse_registry_reports gives this entry an empty time.
    const std::string entry = "    " + compact_string_object({{"id", id},
                                                              {"name", name},
                                                              {"version", version},
                                                              {"reason", reason},
                                                              {"reporter", "local-cli"},
                                                              {"status", "open"}});
    const std::size_t key = text.find("\"reports\"");
    if (!text.empty() && key != std::string::npos) {
        // The last bracket in the file is taken as the end of the array, so "reports" must stay
        // the last array in it.
        const std::size_t close = text.rfind(']');
        if (close == std::string::npos) {
            error = "invalid reports.json";
            return false;
        }
        // An entry already in the array needs a comma before the new one.
        const std::size_t brace = text.find('{', key);
        // In "reports": [] no brace stands before the bracket, so the entry follows a bare line
        // feed; after an existing entry it follows a comma and a line feed.
        const std::string separator = brace != std::string::npos && brace < close ? ",\n" : "\n";
        // The entry goes in directly before the bracket, behind the blanks already there. In a
        // file created below, the comma therefore lands on a line of its own, which is still valid
        // JSON.
        text.insert(close, separator + entry + "\n  ");
        if (!try_write_all(file, text)) {
            error = "failed to update " + path_to_generic_utf8(file);
            return false;
        }
        return true;
    }
    if (!try_write_all(file, "{\n  \"reports\": [\n" + entry + "\n  ]\n}\n")) {
        error = "failed to write " + path_to_generic_utf8(file);
        return false;
    }
    return true;
}

}  // namespace ZevoPkg
