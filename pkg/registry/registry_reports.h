#pragma once
// Abuse reports of registry packages: the record, read from the local
// folder's reports.json or an HTTP registry's answer, the JSON reports, and
// the append of a locally filed report.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/dependency_specs.h"

namespace ZevoPkg {

struct RegistryReport {
    std::string id, name, version, status, reporter, reason, created_at, reviewed_by, reviewed_at, review_note;
};

// Every flat object with an "id" string (braces inside its strings
// allowed). The id is decoded; the other fields are taken raw up to the
// next double quote, as stored files and the service expect. Missing keys:
// status "open", reporter the "source" value. Sorted by status, createdAt
// (latest first, none last) and id.
std::vector<RegistryReport> parse_registry_reports(std::string_view text);

// One report as an indented JSON object with snake_case keys, no line feed
// after the closing brace.
void write_registry_report_json_object(std::ostream& out, const RegistryReport& report, std::string_view indent);
// The "zevo.registry.report.v1" document of a filed report, on standard
// output; of `ref` only the name is used.
void write_registry_report_submit_json(std::string_view source, std::string_view registry, const PackageRef& ref,
                                       std::string_view version, std::string_view reason, std::string_view id,
                                       std::string_view reporter, std::string_view status);

// Adds an open "local-cli" report to reports.json of the registry folder
// (made when missing): `id` and `file` are set; false with the error
// message (not yet printed) when the file is not a reports file or cannot
// be written.
bool append_local_registry_report(const std::string& name, const std::string& version, const std::string& reason,
                                  std::string& id, std::filesystem::path& file, std::string& error);

}  // namespace ZevoPkg
