// The quality verdict: items and totals, the grade, the category and action
// each item's message leads to, and the report.
#include <iostream>
#include <string>

#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "tools/quality.h"

namespace ZevoPkg {

namespace {

// One line of a lookup table: a text to find in a message and the answer it gives. The views must
// point at text that outlives the table, as the string literals here do.
struct WordRule {
    std::string_view word;
    std::string_view result;
};

// The first rule whose word the message contains wins.
constexpr WordRule kCategories[] = {
    {"manifest", "manifest"},   {"main file", "source"}, {"source", "source"},     {"test", "tests"},
    {"readme", "docs"},         {"docs", "docs"},        {"dependency", "dependencies"},
    {"lockfile", "dependencies"}, {"security", "security"}, {"audit", "security"}, {"signature", "signing"},
};

// The words are pieces of the messages written in quality_checks.cpp, so rewording a message there
// can change its action here. A message that matches nothing gets the fallback: "dependency
// hygiene not checked" finds no rule and yields "review this quality finding". Order matters as
// well, so put a narrow text before a wider one that it contains.
constexpr WordRule kActions[] = {
    {"package manifest missing", "create zevo.pkg.json with name, version, and main"},
    {"manifest missing name", "add name to zevo.pkg.json"},
    {"manifest missing version", "add version to zevo.pkg.json"},
    {"manifest missing main", "add main to zevo.pkg.json"},
    {"main file missing", "create the package main source file"},
    {"source layout", "add Zevo source files under src/"},
    {"Zevo source files: 0", "add Zevo source files under src/"},
    {"no tests", "add tests under tests/ or test_*.zevo"},
    {"tests not checked", "add tests under tests/ or test_*.zevo"},
    {"README", "add README.md or run zevopkg docs"},
    {"docs/index.html", "add README.md or run zevopkg docs"},
    {"lockfile missing", "run zevopkg lock"},
    {"dependency install state", "run zevopkg restore and resolve dependency versions"},
    {"security audit", "run zevopkg audit and add signed tool/plugin policies where needed"},
    {"signature", "run zevopkg sign"},
};

// N is deduced from the array, which lets tables of different length share the search. Both sides
// are lower-cased, so the rule "README" also finds "readme".
template <std::size_t N>
std::string first_rule(const WordRule (&rules)[N], std::string_view message, std::string_view fallback) {
    const std::string text = lowercase_copy(message);
    for (const WordRule& rule : rules)
        if (text.find(lowercase_copy(rule.word)) != std::string::npos) return std::string(rule.result);
    return std::string(fallback);
}

std::string action_json(const QualityItem& item) {
    return "{\"category\":" + json_quote(quality_item_category(item)) + ",\"status\":" + json_quote(item.status) +
           ",\"message\":" + json_quote(item.message) + ",\"action\":" + json_quote(quality_item_action(item)) + "}";
}

// Category and action are worked out from the message each time and not stored in the item.
// Passing items are written here too, with an empty action.
std::string item_json(const QualityItem& item) {
    return "{\"status\":" + json_quote(item.status) + ",\"earned\":" + std::to_string(item.earned) +
           ",\"possible\":" + std::to_string(item.possible) + ",\"category\":" +
           json_quote(quality_item_category(item)) + ",\"message\":" + json_quote(item.message) +
           ",\"action\":" + json_quote(quality_item_action(item)) + "}";
}

// The value must already be JSON text, quoted if it is a string. The line always ends in a comma,
// so this suits only members that another one follows; the closing "items" array is written by
// hand.
std::string member(std::string_view key, const std::string& value) {
    return "  \"" + std::string(key) + "\": " + value + ",\n";
}

}  // namespace

bool quality_contains(std::string_view text, std::string_view needle) {
    return lowercase_copy(text).find(lowercase_copy(needle)) != std::string::npos;
}

std::string quality_item_category(const QualityItem& item) { return first_rule(kCategories, item.message, "general"); }

std::string quality_item_action(const QualityItem& item) {
    // The status has to be tested before the rules, since passing messages contain rule words too:
    // "package signature present" would otherwise be told to sign.
    if (item.status == "pass") return "";
    return first_rule(kActions, item.message, "review this quality finding");
}

// Only the score counts here, so grade and verdict can differ. A package that lacks nothing but
// its name scores 95, which is A+, yet the failed item makes quality_passed false. A score of 94
// is still an A.
std::string quality_grade(const QualityReport& report) {
    if (report.score > 94) return "A+";
    if (report.score >= 90) return "A";
    if (report.score >= 80) return "B";
    if (report.score >= 70) return "C";
    return "F";
}

bool quality_passed(const QualityReport& report) { return report.score >= 80 && report.errors == 0; }

// Items should be added through here, since it keeps the totals in step with the list. The message
// is printed before it is moved into the list, because its text cannot be relied on afterwards.
void quality_item(QualityReport& report, std::string_view status, std::int32_t earned, std::int32_t possible,
                  std::string message) {
    report.score += earned;
    report.possible += possible;
    if (status == "warn") ++report.warnings;
    if (status == "fail") ++report.errors;
    std::cout << '[' << status << "] +" << earned << '/' << possible << ' ' << message << '\n';
    report.items.push_back({std::string(status), earned, possible, std::move(message)});
}

std::string quality_report_json(const std::filesystem::path& root, const std::string& name,
                                const std::string& version, const QualityReport& report) {
    std::string text = "{\n";
    text += member("schema", json_quote("zevo.package.quality.v1"));
    text += member("root", json_quote(path_to_generic_utf8(root)));
    text += member("package", json_quote(name));
    text += member("version", json_quote(version));
    text += member("score", std::to_string(report.score));
    text += member("possible", std::to_string(report.possible));
    text += member("grade", json_quote(quality_grade(report)));
    text += member("passed", quality_passed(report) ? "true" : "false");
    text += member("warnings", std::to_string(report.warnings));
    text += member("errors", std::to_string(report.errors));
    // The opening line ends in a line break of its own, so with no action
    // one empty line stands between the brackets.
    text += "  \"next_actions\": [\n";
    bool first = true;
    // Passing items are skipped, so the index cannot tell where a comma belongs. The flag puts the
    // comma before each action but the first.
    for (const QualityItem& item : report.items) {
        if (item.status == "pass") continue;
        text += (first ? "    " : ",\n    ") + action_json(item);
        first = false;
    }
    text += "\n  ],\n  \"items\": [\n";
    // Every item is written here, so the index is enough to leave the comma off the last one.
    for (std::size_t i = 0; i < report.items.size(); ++i)
        text += "    " + item_json(report.items[i]) + (i + 1 < report.items.size() ? ",\n" : "\n");
    text += "  ]\n}\n";
    return text;
}

// The score and verdict are printed before the report is tried, so they show even if writing
// fails. A failed write returns 1 for a passing package too, and a failing package still gets its
// report before the closing error line.
int finish_quality_command(const std::filesystem::path& root, const std::string& name, const std::string& version,
                           const QualityReport& report, const std::filesystem::path& report_path) {
    std::cout << "score: " << report.score << '/' << report.possible << " grade=" << quality_grade(report) << '\n';
    std::cout << "quality: " << (quality_passed(report) ? "PASS" : "FAIL") << '\n';
    if (!report_path.empty()) {
        const std::string shown = path_to_generic_utf8(report_path);
        if (!write_all(report_path, quality_report_json(root, name, version, report))) {
            err("failed to write quality JSON report: " + shown);
            return 1;
        }
        ok("quality report written: " + shown);
    }
    if (quality_passed(report)) return 0;
    err("quality score below 80 or required checks failed");
    return 1;
}

}  // namespace ZevoPkg
