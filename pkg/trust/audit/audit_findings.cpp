// The finding list every audit step appends to, and the manifest path forms
// those steps compare.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "trust/audit/audit.h"
#include "trust/audit/finding_sink.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Manifests written on Windows separate with '\'; on this system that byte
// would otherwise be part of a file name.
fs::path with_forward_slashes(const fs::path& path) {
    std::string text = path.generic_string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return fs::path(text);
}

}  // namespace

void record_audit_finding(AuditFindings* findings, std::string_view kind, std::string_view message,
                          const fs::path& file, std::int32_t line) {
    if (findings == nullptr) return;
    findings->push_back(AuditFinding{std::string(kind), std::string(message), file, line});
}

void FindingSink::add(std::string_view kind, std::string_view message, const fs::path& file, std::int32_t line) {
    if (print) std::cout << message << '\n';
    record_audit_finding(findings, kind, message, file, line);
    ++count;
}

std::string normalized_relative_manifest_path(const fs::path& path) {
    return with_forward_slashes(path).lexically_normal().generic_string();
}

bool path_contains_parent_ref(const fs::path& path) {
    const fs::path p = with_forward_slashes(path);
    return std::any_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

}  // namespace ZevoPkg
