// Source-tree walking on std::filesystem, error_code overloads only.

#include "platform/script_tree.h"

#include <filesystem>
#include <system_error>


namespace fs = std::filesystem;

bool zevo_walk_tree(const std::string& root, const std::function<ZevoTreeStep(const ZevoTreeEntry&)>& visit) {
    std::error_code ec;
    const fs::path base(root);
    if (!fs::is_directory(fs::status(base, ec)) || ec) return false;
    // Links to folders are not followed by default, so such a link is visited as a directory but
    // not entered.
    fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    // One entry is reused for the whole walk, so visit must copy what it wants to keep.
    ZevoTreeEntry entry;
    for (const fs::recursive_directory_iterator end; it != end;) {
        const fs::directory_entry& de = *it;
        entry.path = de.path().generic_string();
        entry.name = de.path().filename().string();
        std::error_code type_ec;
        fs::file_type type = de.symlink_status(type_ec).type();
        if (type_ec || type == fs::file_type::symlink || type == fs::file_type::none ||
            type == fs::file_type::unknown) {
            // Resolves the link to classify its target; if that fails, both flags are false but
            // the entry is still visited.
            type = de.status(type_ec).type();
            if (type_ec) type = fs::file_type::not_found;
        }
        entry.is_directory = type == fs::file_type::directory;
        entry.is_regular = type == fs::file_type::regular;
        ZevoTreeStep step = visit(entry);
        if (step == ZevoTreeStep::stop) break;
        // Affects only the entry just visited, and must come before increment, which is what
        // descends into it.
        if (step == ZevoTreeStep::skip_folder) it.disable_recursion_pending();
        it.increment(ec);
        if (ec) break;
    }
    // Also true when visit stopped the walk or advancing failed, so true does not mean every entry
    // was seen.
    return true;
}

std::string zevo_absolute_generic(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(path), ec);
    if (ec) return path;
    return abs.generic_string();
}
