#pragma once
// zevopkg quality: a fixed list of checks worth 100 points in all, a letter
// grade and a PASS/FAIL verdict on how ready a package is for publishing.
// The worker keeps no state and never exits, so the gate pipelines call it
// in process. (cmd_quality, the command-line entry, is in core/commands.h.)

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct QualityItem {
    std::string status;  // "pass", "warn" or "fail"
    std::int32_t earned = 0;
    std::int32_t possible = 0;
    std::string message;  // as printed
};

struct QualityReport {
    std::int32_t score = 0;     // sum of earned
    std::int32_t possible = 0;  // sum of possible
    std::int32_t warnings = 0;  // items with "warn"
    std::int32_t errors = 0;    // items with "fail"
    std::vector<QualityItem> items;  // in the order the checks were made
};

// Grades the package at `path_text` (empty: the current folder; a file: its
// folder). 0 for PASS, else 1. An empty report path writes no report.
// `built_docs`: documentation built for it elsewhere, as grade_package.
int run_quality_command(const std::string& path_text, const std::filesystem::path& report_path,
                        const std::filesystem::path& built_docs = {});

// Appends one item, adds it to the totals and prints
// "[<status>] +<earned>/<possible> <message>".
void quality_item(QualityReport& report, std::string_view status, std::int32_t earned, std::int32_t possible,
                  std::string message);

// Prints the score and verdict lines, writes the report when asked, and
// returns the exit status.
int finish_quality_command(const std::filesystem::path& root, const std::string& name, const std::string& version,
                           const QualityReport& report, const std::filesystem::path& report_path);

// PASS: a score of at least 80 and no failed item.
bool quality_passed(const QualityReport& report);
std::string quality_grade(const QualityReport& report);
// Both read the item's message, ignoring letter case; a passing item has no
// action.
std::string quality_item_category(const QualityItem& item);
std::string quality_item_action(const QualityItem& item);
// A plain substring search after lower-casing both sides (ASCII only).
bool quality_contains(std::string_view text, std::string_view needle);

// The "zevo.package.quality.v1" report text.
std::string quality_report_json(const std::filesystem::path& root, const std::string& name,
                                const std::string& version, const QualityReport& report);

}  // namespace ZevoPkg
