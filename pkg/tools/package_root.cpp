#include "tools/package_root.h"

#include <system_error>

namespace ZevoPkg {

std::filesystem::path doctor_package_root(std::string_view path_text) {
    if (path_text.empty()) return std::filesystem::current_path();
    std::filesystem::path path{std::string(path_text)};
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        // A bare file name lies in the current folder, which the empty path would not name.
        std::filesystem::path parent = path.parent_path();
        return parent.empty() ? std::filesystem::path(".") : parent;
    }
    return path;
}

}  // namespace ZevoPkg
