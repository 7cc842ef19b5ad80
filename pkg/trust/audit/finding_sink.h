#pragma once
// Where an audit step's findings go: printed when asked, appended to the
// caller's list when there is one, and always counted.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "trust/audit/audit.h"

namespace ZevoPkg {

struct FindingSink {
    bool print = false;
    AuditFindings* findings = nullptr;
    int count = 0;

    void add(std::string_view kind, std::string_view message, const std::filesystem::path& file, std::int32_t line);
};

}  // namespace ZevoPkg
