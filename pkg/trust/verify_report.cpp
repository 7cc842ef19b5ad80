/*
 * Builds the JSON report of a package verification in memory, from the run's mode, target and
 * result, its package rows and its errors, and writes it in one call whose success is the return
 * value.
 */
#include <string>

#include "core/json_text.h"
#include "core/report_rows.h"
#include "core/whole_files.h"
#include "trust/verify_signature.h"

namespace ZevoPkg {

bool write_verify_json_report(const std::filesystem::path& report, const std::string& mode, const std::string& target,
                              bool passed, const std::vector<VerifyPackageReport>& rows,
                              const std::vector<std::string>& errors) {
    std::string out = "{\n  \"schema\": \"zevo.package.verify.v1\",\n";
    out += "  \"mode\": " + json_quote(mode) + ",\n";
    out += "  \"target\": " + json_quote(target) + ",\n";
    out += "  \"passed\": " + json_bool(passed) + ",\n";
    // Taken from the same rows as the packages array below, so the two agree; with no rows it is
    // 0.
    out += "  \"package_count\": " + std::to_string(rows.size()) + ",\n";
    // The member values are passed as JSON text, so each string is quoted before it goes in.
    std::vector<JsonMembers> members;
    for (const VerifyPackageReport& r : rows)
        members.push_back({{"name", json_quote(r.name)},
                           {"version", json_quote(r.version)},
                           {"source", json_quote(r.source)},
                           {"expected_hash", json_quote(r.expected_hash)},
                           {"actual_hash", json_quote(r.actual_hash)},
                           {"status", json_quote(r.status)}});
    out += "  \"packages\": " + report_rows_array(members) + ",\n";
    out += "  \"errors\": " + report_strings_array(errors) + "\n}\n";
    return try_write_all(report, out);
}

}  // namespace ZevoPkg
