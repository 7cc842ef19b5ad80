// The .zevo files that check, lint and format work on.
#pragma once

#include <filesystem>
#include <vector>

namespace zevo::cli {

// A regular file gives itself when its extension is exactly ".zevo"; a
// folder is walked (skipping .git, node_modules, zevo_packages, dist, build
// and .vscode folders, and unreadable entries); anything else gives nothing.
// Paths keep the root's form and come back sorted. Never throws.
std::vector<std::filesystem::path> collect_source_files(const std::filesystem::path& root);

}  // namespace zevo::cli
