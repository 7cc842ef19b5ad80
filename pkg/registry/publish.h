#pragma once
// Publishing one package version: the local registry folder always, an
// HTTP registry in addition when its URL and a token are set.

#include <filesystem>
#include <string>

namespace ZevoPkg {

// Copies, signs and bundles the package (the current folder for an empty
// path) into its registry version folder, refreshes "latest" and the index
// and uploads the bundle; with `dry_run` only into a scratch folder under
// the temporary folder, which stays. An empty report path writes no
// report. 0 on success, 1 after an error line.
int run_publish_command(const std::string& path, const std::filesystem::path& report, bool dry_run);

// True for a manifest name or version that can serve as one registry
// folder name: a plain folder name other than "latest".
bool is_publishable_folder_name(const std::string& text);

}  // namespace ZevoPkg
