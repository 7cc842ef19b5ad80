#pragma once
// Package bundles: one JSON document holding every file of a package
// version, as the HTTP registry serves it.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/dependency_specs.h"

namespace ZevoPkg {

// <base>/<name>/<version or "latest">/package.zevobundle.json; empty when
// no HTTP registry is configured.
std::string registry_bundle_url(const PackageRef& ref);

// Empties the target and writes each {"path":..,"content":..} entry into
// it. An entry whose path would leave the target (absolute, rooted, or
// starting with "..") stops the unpacking. True when at least one file was
// written and the target holds zevo.pkg.json.
bool extract_package_bundle(std::string_view bundle, const std::filesystem::path& target);

// The unescaped content of the first entry whose path, read the way
// extraction reads it, is `relative`. False when there is none.
bool bundle_file_text(std::string_view bundle, const std::filesystem::path& relative, std::string& content);

}  // namespace ZevoPkg
