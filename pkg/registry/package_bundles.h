#pragma once
// Package bundles: one JSON document holding every file of a package
// version, as the HTTP registry serves it and publishing writes it.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/dependency_specs.h"

namespace ZevoPkg {

inline const std::filesystem::path kBundleFile{"package.zevobundle.json"};

// The bundle text of a package folder: its name and version from
// zevo.pkg.json and one compact {"path":..,"content":..} entry per file the
// canonical hash covers (package_entries) plus the root's zevo.pkg.sig,
// sorted by path. Only quote, backslash, tab, LF and CR are escaped; every
// other byte stands as it is. A manifest without "name" gives
// `fallback_name`, or the folder's own name when that is empty. False when
// the folder or its manifest is missing or empty, or when it holds a link
// to a folder.
bool package_bundle_text(const std::filesystem::path& folder, std::string& out,
                         const std::string& fallback_name = "");

// Writes that text to package.zevobundle.json in the folder; true when the
// file was written.
bool write_package_bundle(const std::filesystem::path& folder, const std::string& fallback_name = "");

// <base>/<name>/<version or "latest">/package.zevobundle.json; empty when
// no HTTP registry is configured.
std::string registry_bundle_url(const PackageRef& ref);

// Empties the target and writes each entry into it. An entry whose path
// would leave the target (absolute, rooted, a drive, "..", a leading
// "../"), holds a control byte or names a file an earlier entry wrote stops the
// unpacking, as does a file that cannot be written; files written before
// stay. True when at least one
// file was written and the target holds zevo.pkg.json.
bool extract_package_bundle(std::string_view bundle, const std::filesystem::path& target);
// The same for a bundle in a file, read as a stream: only the entry being
// unpacked is held in memory, never the whole bundle.
bool extract_package_bundle_file(const std::filesystem::path& bundle, const std::filesystem::path& target);

// The unescaped content of the first entry whose path, read the way
// extraction reads it, is `relative`. False when there is none.
bool bundle_file_text(std::string_view bundle, const std::filesystem::path& relative, std::string& content);

}  // namespace ZevoPkg
