#pragma once
// The package documentation generator: what it gathers from a package
// (sources, built-in modules, policies, benchmark and the test, audit and
// quality reports) and the three texts it renders from that.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docs/builtin_modules.h"

namespace ZevoPkg {

struct PackageDocSymbol {
    std::string kind;  // function, class, struct, enum or constant
    std::string name;
    std::string signature;  // the trimmed declaration line
    std::filesystem::path file;  // relative to the package root
    std::int32_t line = 0;
};

struct PackageDocAuditFinding {
    std::string kind;
    std::string message;
    std::string file;  // as written in the report
    std::int32_t line = 0;
};

struct PackageDocToolPolicy {
    std::string text;  // the whole file; the fields below hold only when not empty
    std::vector<std::string> tools, url_prefixes, http_methods, allowed_headers, command_prefixes;
    std::vector<std::pair<std::string, std::string>> required_headers;
    std::optional<double> max_body_bytes, max_timeout;
    std::optional<bool> allow_shell, approval_flag;
    std::optional<std::string> approval_text, approval_message;
    bool approval_token_configured = false;  // the token itself is never kept
};

struct PackageDocPluginPolicy {
    std::string text;
    std::optional<std::string> sandbox;
    std::vector<std::string> manifests, allowed_exports, host_capabilities;
    std::optional<double> max_memory_bytes, max_call_ms;
};

struct PackageDocBenchmark {
    bool present = false;
    std::filesystem::path report;
    std::optional<double> speedup, faster_than_python;
};

struct PackageDocTestReport {
    bool found = false;
    std::filesystem::path report;
    std::optional<bool> ok, jit;
    std::optional<double> total, passed, failed;
};

struct PackageDocAuditReport {
    bool found = false;
    std::filesystem::path report;
    std::optional<bool> passed;
    std::optional<double> finding_count;
    std::vector<PackageDocAuditFinding> findings;
    std::uint64_t unscanned = 0;  // finding records the matcher gave up on
};

struct PackageDocQualityReport {
    bool found = false;
    std::filesystem::path report;
    std::optional<double> score, possible, warnings, errors;
    std::optional<std::string> grade;
    std::optional<bool> passed;
};

struct PackageDocInputs {
    std::string manifest_text, name, version;
    std::vector<PackageDocSymbol> symbols;
    std::vector<std::pair<std::string, std::vector<PackageInfoSymbol>>> modules;
    std::uint64_t stdlib_symbol_total = 0;
    PackageDocToolPolicy tool_policy;
    PackageDocPluginPolicy plugin_policy;
    PackageDocBenchmark benchmark;
    PackageDocTestReport tests;
    PackageDocAuditReport audit;
    PackageDocQualityReport quality;
    // Source lines and audit records the matcher gave up on (its limits).
    std::uint64_t unscanned_lines = 0;
};

struct PackageDocSearchEntry {
    std::string type, kind, name, title, text;
    std::filesystem::path source;
    std::int32_t line = 0;  // 0 or below: none
};

// The gate pipelines' stage reports: root/artifacts/<stage>-test.json and so on.
std::filesystem::path package_gate_test_report_path(const std::filesystem::path& root, const std::string& stage);
std::filesystem::path package_gate_audit_report_path(const std::filesystem::path& root, const std::string& stage);
std::filesystem::path package_gate_quality_report_path(const std::filesystem::path& root, const std::string& stage);

// Declarations of the package's .zevo sources, in file and line order.
// Lines the matcher gives up on are counted in `unscanned` when given.
std::vector<PackageDocSymbol> scan_package_doc_symbols(const std::filesystem::path& root,
                                                       std::uint64_t* unscanned = nullptr);

// Everything the outputs show, gathered from the package at root. The
// explicit report paths (empty: none) are taken as given; they win over the
// manifest keys and the candidate files.
PackageDocInputs gather_package_doc_inputs(const std::filesystem::path& root,
                                           const std::filesystem::path& quality_report,
                                           const std::filesystem::path& audit_report,
                                           const std::filesystem::path& test_report);

std::string render_docs_api_json(const PackageDocInputs& inputs);
// Also fills `entries` with what it wrote, in order.
std::string render_docs_search_index(const PackageDocInputs& inputs, std::vector<PackageDocSearchEntry>& entries);
std::string render_docs_page(const PackageDocInputs& inputs, const std::vector<PackageDocSearchEntry>& entries);

// Gathers, creates out_dir, writes index.html, api.json, search-index.json
// in that order and stops at the first failed write. index_path is set to
// out_dir/index.html in every case that gets that far, and `unscanned_lines`
// (when given) to the inputs' count of what could not be scanned.
bool generate_package_docs(const std::filesystem::path& root, const std::filesystem::path& out_dir,
                           std::filesystem::path& index_path, const std::filesystem::path& quality_report,
                           const std::filesystem::path& audit_report, const std::filesystem::path& test_report,
                           std::uint64_t* unscanned_lines = nullptr);

// Shared value forms of the three outputs.
std::string docs_whole_number(double value);
std::string docs_ratio(double value);
std::string docs_six_decimals(double value);
// The audit's finding count: the report's own when found, else the findings kept.
std::string docs_audit_finding_count(const PackageDocAuditReport& audit);

}  // namespace ZevoPkg
