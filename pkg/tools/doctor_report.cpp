// The doctor's findings and its JSON report.
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "core/json_text.h"
#include "tools/doctor.h"
#include "tools/source_runs.h"

namespace ZevoPkg {

namespace {

// Keeps the printed row and the stored item in step for all four kinds of finding; counting is
// left to the callers. The message is printed first because the move into the item leaves it with
// unspecified content.
void add(DoctorReport& report, const char* status, const char* prefix, std::string message) {
    std::cout << prefix << message << '\n';
    report.items.push_back({status, std::move(message)});
}

}  // namespace

void doctor_ok(DoctorReport& report, std::string message) {
    ++report.ok_count;
    add(report, "ok", "[OK] ", std::move(message));
}

void doctor_warn(DoctorReport& report, std::string message) {
    ++report.warning_count;
    add(report, "warning", "[warn] ", std::move(message));
}

void doctor_error(DoctorReport& report, std::string message) {
    ++report.error_count;
    add(report, "error", "[error] ", std::move(message));
}

// No counter changes, so the three counts can add up to less than the number of items.
void doctor_info(DoctorReport& report, std::string message) {
    add(report, "info", "[info] ", std::move(message));
}

std::string doctor_report_json(const std::string& cwd, const std::string& root, const DoctorReport& report) {
    std::string text = "{\n";
    text += report_member("schema", "\"zevo.doctor.v1\"");
    text += report_member("cwd", json_quote(cwd));
    text += report_member("root", json_quote(root));
    // Follows the error count alone, so warnings still give true. A report that cannot be written
    // fails the command but cannot show here.
    text += report_member("passed", report.error_count == 0 ? "true" : "false");
    text += report_member("ok_count", std::to_string(report.ok_count));
    text += report_member("warning_count", std::to_string(report.warning_count));
    text += report_member("error_count", std::to_string(report.error_count));
    text += "  \"items\": [\n";
    for (std::size_t i = 0; i < report.items.size(); ++i) {
        const DoctorItem& item = report.items[i];
        // JSON allows no comma after the last item: with 3 items, i = 0 and i = 1 end in a comma
        // and i = 2 does not.
        text += "    {\"status\":" + json_quote(item.status) + ",\"message\":" + json_quote(item.message) + "}" +
                (i + 1 < report.items.size() ? ",\n" : "\n");
    }
    text += "  ]\n}\n";
    return text;
}

bool doctor_path_present(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace ZevoPkg
