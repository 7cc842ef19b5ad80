#pragma once
// Reading zevo.lock.json back. The reader follows the writer's layout rather
// than parsing JSON: an entry key stands at the start of a line after
// exactly four white-space characters, and its flat object holds "version",
// "source" and "hash" strings in that order.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct LockedPackage {
    std::string name;  // unescaped and normalised
    std::string version;
    std::filesystem::path source;  // relative to the project folder
    std::string hash;
};

// Every recognisable entry of the text, in text order; text that fits no
// entry is passed over.
std::vector<LockedPackage> parse_lockfile_entries(std::string_view text);

}  // namespace ZevoPkg
