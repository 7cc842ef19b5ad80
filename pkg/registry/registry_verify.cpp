/*
 * Answers whether a package is in a set of "name@version" strings, lists the keys that hold
 * objects, and closes a verification with its report and exit code. The report is written before
 * the result is decided, so failed runs get one too. Findings are only listed; the counts are
 * passed in separately, and the error count decides.
 */
#include "registry/registry_verify.h"

#include <memory>

#include "base/regex_wrapper.h"
#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

bool package_set_contains(const RegistryPackageSet& set, std::string_view name, std::string_view version) {
    const std::string prefix = normalize_name(name) + "@";
    if (!version.empty()) return set.count(prefix + std::string(version)) != 0;
    const auto first = set.lower_bound(prefix);
    return first != set.end() && first->compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> metadata_object_keys(std::string_view text) {
    // Matches at every depth: {"packages":{"foo":{}}} gives "packages" and then "foo", so the
    // outer key is in the result too. Keys whose value is a string or a number are passed over.
    static const std::shared_ptr<const ZevoStd::Regex> re =
        ZevoStd::Regex::compile(R"re("((?:\\.|[^"])*)"\s*:\s*\{)re");
    std::vector<std::string> keys;
    ZevoStd::RegexMatches m(*re, text);
    while (m.next()) keys.push_back(json_unescape(m.group(1)));
    return keys;
}

namespace {

std::string verify_report(bool remote, const std::string& url, const fs::path& root, const std::string& index,
                          std::size_t package_count, std::size_t warnings, std::size_t errors,
                          const std::vector<RegistryVerifyFinding>& findings) {
    // Root and url are both present in the report, with the one that does not apply written as an
    // empty string.
    std::string out = "{\n  \"schema\": \"zevo.registry.verify.v1\",\n  \"source\": \"" +
                      std::string(remote ? "remote" : "local") + "\",\n  \"root\": " +
                      json_quote(remote ? "" : path_to_generic_utf8(root)) + ",\n  \"url\": " +
                      json_quote(remote ? url : "") + ",\n  \"index\": " + json_quote(index) +
                      ",\n  \"passed\": " + (errors == 0 ? "true" : "false") +
                      ",\n  \"package_count\": " + std::to_string(package_count) +
                      ",\n  \"warning_count\": " + std::to_string(warnings) +
                      ",\n  \"error_count\": " + std::to_string(errors) + ",\n  \"findings\": [\n";
    for (std::size_t i = 0; i < findings.size(); ++i)
        out += "    {\"severity\":" + json_quote(findings[i].severity) + ",\"message\":" +
               json_quote(findings[i].message) + "}" + (i + 1 < findings.size() ? ",\n" : "\n");
    return out + "  ]\n}\n";
}

}  // namespace

int finish_verify_registry_command(const fs::path& report, bool remote, const std::string& url, const fs::path& root,
                                   const std::string& index, std::size_t package_count, std::size_t warnings,
                                   std::size_t errors, const std::vector<RegistryVerifyFinding>& findings,
                                   const std::string& failure_message) {
    if (!report.empty()) {
        // An unwritten report returns 1 even when no errors were found, and failure_message is
        // then not printed.
        if (!try_write_all(report, verify_report(remote, url, root, index, package_count, warnings, errors, findings))) {
            err("failed to write verify-registry JSON report: " + path_to_generic_utf8(report));
            return 1;
        }
        ok("verify-registry report written: " + path_to_generic_utf8(report));
    }
    // Warnings do not affect the exit code: three warnings and no errors return 0.
    if (errors == 0) return 0;
    err(failure_message.empty() ? "registry verification failed" : failure_message);
    return 1;
}

}  // namespace ZevoPkg
