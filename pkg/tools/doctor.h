#pragma once
// zevopkg doctor: one fixed pass over the engine, the tools other commands
// start, the package and the registry. Each check adds findings that are
// printed as they are found.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

struct DoctorItem {
    std::string status;  // "ok", "warning", "error" or "info"
    std::string message;
};

struct DoctorReport {
    std::int32_t ok_count = 0;
    std::int32_t warning_count = 0;
    std::int32_t error_count = 0;
    std::vector<DoctorItem> items;
};

// Each counts the finding, keeps it and prints "[OK] ", "[warn] " or
// "[error] " and the message on standard output (errors too: they are
// findings, not failures of the command).
void doctor_ok(DoctorReport& report, std::string message);
void doctor_warn(DoctorReport& report, std::string message);
void doctor_error(DoctorReport& report, std::string message);
// A probe that means something only on Windows: printed as "[info] " and
// kept in the report, but counted nowhere, since a Linux user cannot act on it.
void doctor_info(DoctorReport& report, std::string message);

// The package block: manifest, main file, installed dependencies, lock file.
// fs::exists without throwing; an unreadable path is absent.
bool doctor_path_present(const std::filesystem::path& path);

void doctor_check_package(DoctorReport& report, const std::filesystem::path& root);
// The registry block: the local folder, or the HTTP service when
// ZEVO_REGISTRY_URL is set (`curl_found` from the tool probe; without it no
// request is made).
void doctor_check_registry(DoctorReport& report, bool curl_found);

// The report text, schema "zevo.doctor.v1".
std::string doctor_report_json(const std::string& cwd, const std::string& root, const DoctorReport& report);

// True on failure: an error finding, or a report that could not be written.
// An empty report path writes no report.
bool run_doctor_command(const std::string& path_text, const std::string& report_path);

}  // namespace ZevoPkg
