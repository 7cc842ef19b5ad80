#include <string>

#include "core/json_text.h"
#include "core/whole_files.h"
#include "trust/verify_signature.h"

namespace ZevoPkg {

bool write_verify_json_report(const std::filesystem::path& report, const std::string& mode, const std::string& target,
                              bool passed, const std::vector<VerifyPackageReport>& rows,
                              const std::vector<std::string>& errors) {
    std::string out = "{\n  \"schema\": \"zevo.package.verify.v1\",\n";
    out += "  \"mode\": " + json_quote(mode) + ",\n";
    out += "  \"target\": " + json_quote(target) + ",\n";
    out += std::string("  \"passed\": ") + (passed ? "true" : "false") + ",\n";
    out += "  \"package_count\": " + std::to_string(rows.size()) + ",\n";
    out += "  \"packages\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VerifyPackageReport& r = rows[i];
        out += i ? ",\n    {\n" : "\n    {\n";
        out += "      \"name\": " + json_quote(r.name) + ",\n";
        out += "      \"version\": " + json_quote(r.version) + ",\n";
        out += "      \"source\": " + json_quote(r.source) + ",\n";
        out += "      \"expected_hash\": " + json_quote(r.expected_hash) + ",\n";
        out += "      \"actual_hash\": " + json_quote(r.actual_hash) + ",\n";
        out += "      \"status\": " + json_quote(r.status) + "\n";
        out += "    }";
    }
    out += rows.empty() ? "],\n" : "\n  ],\n";
    out += "  \"errors\": [";
    for (std::size_t i = 0; i < errors.size(); ++i) out += (i ? ",\n    " : "\n    ") + json_quote(errors[i]);
    out += errors.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return try_write_all(report, out);
}

}  // namespace ZevoPkg
