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

// The eleven checks of a package with a manifest. `built_docs`, when not
// empty, is documentation built for the package outside it (a dry run's).
void grade_package(QualityReport& report, const std::filesystem::path& root, const QualityManifest& manifest,
                   const std::filesystem::path& built_docs = {});
// Without a manifest only these can be said, all for no points.
void grade_missing_manifest(QualityReport& report, const std::filesystem::path& root);

// The security audit's item: full points only without a finding.
void grade_security_audit(QualityReport& report, const std::filesystem::path& root);

}  // namespace ZevoPkg
