#pragma once
// zevopkg clean: the generated leftovers it knows, found among one folder's
// immediate entries.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

struct CleanEntry {
    std::filesystem::path path;  // the folder joined with the entry's name
    std::string kind;            // "directory" or "file"
    std::string reason;
    bool recursive = false;  // a matched folder goes with everything in it
};

// One of the fixed build and test log names (exact, case-sensitive).
bool clean_exact_file_name(std::string_view name);
// The matches, sorted by the bytes of their generic paths; none when the
// folder cannot be listed.
std::vector<CleanEntry> discover_clean_entries(const std::filesystem::path& dir);
// Removes the entries in order, a link only as a link; `removed` counts
// those that went (an entry already gone counts). Stops at the first
// failure with its error line printed, the rest left in place.
bool remove_clean_entries(const std::vector<CleanEntry>& entries, std::size_t& removed);

}  // namespace ZevoPkg
