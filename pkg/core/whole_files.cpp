#include "core/whole_files.h"

#include "platform/file_io.h"

namespace ZevoPkg {

std::string read_all(const std::filesystem::path& path) {
    std::string bytes;
    if (!zevo_read_file(path.string(), bytes)) bytes.clear();
    return bytes;
}

bool write_all(const std::filesystem::path& path, std::string_view text) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    return zevo_replace_file(path.string(), text) == ZevoWriteStatus::ok;
}

bool try_write_all(const std::filesystem::path& path, std::string_view text) {
    try {
        return write_all(path, text);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

}  // namespace ZevoPkg
