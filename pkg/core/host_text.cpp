/*
 * Converts paths and environment values to text and derives default package names from folders.
 */
#include "core/host_text.h"

#include <system_error>

#include "core/text.h"
#include "platform/environment.h"

namespace ZevoPkg {

std::string getenv_utf8(const std::string& name) { return zevo_env_get(name).value_or(""); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.string(); }

std::string path_to_generic_utf8(const std::filesystem::path& path) { return path.generic_string(); }

std::string folder_own_name(const std::filesystem::path& folder) {
    std::filesystem::path name = folder.lexically_normal();
    // "pkgs/app/" has an empty last element, so its parent path "pkgs/app" supplies "app".
    if (!name.has_filename()) name = name.parent_path();
    if (name.filename() == "." || name.filename() == "..") {
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
        // When the folder cannot be resolved, the "." or ".." itself is returned.
        if (!ec) name = resolved;
    }
    return path_to_utf8(name.filename());
}

std::string project_name_from_cwd() {
    return normalize_name(std::filesystem::current_path().filename().string());
}

}  // namespace ZevoPkg
