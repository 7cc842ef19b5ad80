#include "tools/package_root.h"

#include <system_error>

namespace ZevoPkg {

std::filesystem::path doctor_package_root(std::string_view path_text) {
    if (path_text.empty()) return std::filesystem::current_path();
    std::filesystem::path path{std::string(path_text)};
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path.parent_path();
    return path;
}

}  // namespace ZevoPkg
