/*
 * Gathers script paths from a root: the root is classified first, then a folder is walked in one
 * loop that prunes skipped folders, filters by extension and sorts the result at the end.
 */
#include "cli/source_files.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace zevo::cli {

namespace fs = std::filesystem;

namespace {

bool skipped_folder(const fs::path& p) {
    static constexpr std::array<std::string_view, 6> kSkipped = {".git", "dist",  "node_modules",
                                                                 "build", ".vscode", "zevo_packages"};
    const std::string name = p.filename().string();
    return std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
}

// A file named just ".zevo" has an empty extension, so it does not match; "a.test.zevo" does.
bool zevo_extension(const fs::path& p) { return p.extension() == ".zevo"; }

}  // namespace

std::vector<fs::path> collect_source_files(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    const fs::file_status st = fs::status(root, ec);
    if (ec) return out;
    if (fs::is_regular_file(st)) {
        if (zevo_extension(root)) out.push_back(root);
        return out;
    }
    if (!fs::is_directory(st)) return out;

    // The root itself is not checked against the skip list, so a root named "build" is still
    // walked.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    while (!ec && it != end) {
        const fs::directory_entry& entry = *it;
        // Kept apart from ec, so an entry that cannot be classified does not end the loop.
        std::error_code kind_ec;
        // Symbolic links to folders are not followed by the iterator; their
        // own status decides only whether they count as files.
        if (entry.is_directory(kind_ec) && !entry.is_symlink(kind_ec)) {
            // Affects only the next increment, so it must come before it.
            if (skipped_folder(entry.path())) it.disable_recursion_pending();
        } else if (entry.is_regular_file(kind_ec) && zevo_extension(entry.path())) {
            out.push_back(entry.path());
        }
        it.increment(ec);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace zevo::cli
