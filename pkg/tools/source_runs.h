#pragma once
// What check and format share: the package whose sources they hand to the
// engine one by one, the record kept per file, the per-file console lines
// and the report they write.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/engine_runs.h"

namespace ZevoPkg {

// One source file's engine run. check's status is "pass" or "fail";
// format's "unchanged", "formatted" or "fail".
struct PackageFileResult {
    std::filesystem::path path;  // below the base folder
    std::string status;
    std::int32_t exit_code = 0;
    std::int64_t duration_ms = 0;
    std::string output;
};
using PackageCheckResult = PackageFileResult;
using PackageFormatResult = PackageFileResult;

struct SourcePackage {
    std::filesystem::path base;                // the target, or its folder when it is a file
    std::vector<std::filesystem::path> files;  // package_zevo_files order
    std::string root;                          // the report's "root"
    std::string engine;                        // test_engine_path, once per run
};

// Finds the sources under `path_text` (empty: the current folder). False
// after printing "<word> path not found: ..." or "no Zevo files found
// under ..."; file-system errors are thrown.
bool open_source_package(const std::string& path_text, std::string_view word, SourcePackage& package);

// Runs the engine with `options` and then the file, and fills the record
// but its status.
PackageFileResult run_engine_on_source(const SourcePackage& package, const std::vector<std::string>& options,
                                       const std::filesystem::path& file);

// "<marker> name (N ms)" on standard output; a failed file's captured text
// follows at once, as it came.
void print_source_line(std::string_view marker, const PackageFileResult& result);
void print_failed_source(const PackageFileResult& result);

// The report: `head` holds the members before "files" (each a full
// "  \"key\": value,\n" line); then the file records. With no report path
// nothing happens and the result is true. Otherwise "[OK] <word> report
// written: <path>" or, returning false, "failed to write <word> JSON
// report: <path>".
bool write_source_report(const std::filesystem::path& report, std::string_view word, const std::string& head,
                         const std::vector<PackageFileResult>& results);

// The records as a report's array holds them: one compact object a line,
// indented four spaces, a comma after all but the last.
std::string file_record_lines(const std::vector<PackageFileResult>& results);

// A report member line ("  \"key\": value,\n"), value already JSON.
std::string report_member(std::string_view key, std::string_view value);

}  // namespace ZevoPkg
