/*
 * Notes which folders of a path are missing, creates them, and on destruction removes the noted
 * ones upwards until one cannot be removed.
 */
#include "core/created_folder.h"

#include <system_error>

namespace ZevoPkg {

namespace fs = std::filesystem;

CreatedFolder::CreatedFolder(const fs::path& folder) {
    std::error_code ec;
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        made_.push_back(p);
        // A root is its own parent, so the walk up needs this to end.
        if (p == p.parent_path()) break;
    }
    fs::create_directories(folder, ec);
    if (ec) error_ = ec.message();
}

CreatedFolder::~CreatedFolder() {
    std::error_code ec;
    for (const fs::path& p : made_) {
        if (!fs::remove(p, ec)) break;  // not empty, or gone: what lies above stays too
    }
}

}  // namespace ZevoPkg
