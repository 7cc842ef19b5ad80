#pragma once
// The checks quality makes, in the order they are printed.

#include <filesystem>
#include <string>

#include "tools/quality.h"

namespace ZevoPkg {

struct QualityManifest {
    std::string text;
    std::string name;  // normalised
    std::string version;
    std::string main;
};

// The eleven checks of a package with a manifest.
void grade_package(QualityReport& report, const std::filesystem::path& root, const QualityManifest& manifest);
// Without a manifest only these can be said, all for no points.
void grade_missing_manifest(QualityReport& report, const std::filesystem::path& root);

// The security audit's item: full points only without a finding.
void grade_security_audit(QualityReport& report, const std::filesystem::path& root);

}  // namespace ZevoPkg
