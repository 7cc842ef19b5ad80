/*
 * Converts between byte strings and filesystem paths by way of the native text, with no
 * re-encoding.
 */
#include "base/path_text.h"

namespace ZevoStd {

std::filesystem::path fs_path_from_utf8(const std::string& bytes) {
    return std::filesystem::path(bytes, std::filesystem::path::native_format);
}

std::string fs_path_to_utf8(const std::filesystem::path& path) { return path.native(); }

std::string fs_path_to_generic_utf8(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Compares with the output's last byte, so "a///b" becomes "a/b".
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace ZevoStd
