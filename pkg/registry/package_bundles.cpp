#include "registry/package_bundles.h"

#include <system_error>

#include "core/json_text.h"
#include "core/whole_files.h"
#include "registry/registry_location.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The end of the compact JSON string body starting at i (just past its
// opening quote): the index of its closing quote, or npos.
std::size_t string_close(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        if (s[i] == '"') return i;
        i += s[i] == '\\' ? 2 : 1;
    }
    return std::string_view::npos;
}

// Finds the next {"path":"P","content":"C"} at or after `from`.
bool next_entry(std::string_view s, std::size_t& from, std::string_view& path, std::string_view& content) {
    static constexpr std::string_view kPath = "{\"path\":\"", kContent = "\",\"content\":\"";
    for (std::size_t at = s.find(kPath, from); at != std::string_view::npos; at = s.find(kPath, at + 1)) {
        const std::size_t p = at + kPath.size();
        const std::size_t p_end = string_close(s, p);
        if (p_end == std::string_view::npos) return false;
        if (s.compare(p_end, kContent.size(), kContent) != 0) continue;
        const std::size_t c = p_end + kContent.size();
        const std::size_t c_end = string_close(s, c);
        if (c_end == std::string_view::npos) return false;
        if (c_end + 1 >= s.size() || s[c_end + 1] != '}') continue;
        path = s.substr(p, p_end - p);
        content = s.substr(c, c_end - c);
        from = c_end + 2;
        return true;
    }
    return false;
}

// An entry's path as extraction places it: unescaped, backslashes as
// separators, lexically normal.
fs::path entry_path(std::string_view escaped) {
    std::string relative = json_unescape(escaped);
    for (char& c : relative)
        if (c == '\\') c = '/';
    return fs::path(relative).lexically_normal();
}

}  // namespace

std::string registry_bundle_url(const PackageRef& ref) {
    const std::string base = registry_url();
    if (base.empty()) return "";
    return base + "/" + ref.name + "/" + (ref.version.empty() ? "latest" : ref.version) + "/package.zevobundle.json";
}

bool extract_package_bundle(std::string_view bundle, const fs::path& target) {
    if (bundle.empty()) return false;
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::create_directories(target, ec);
    if (ec) return false;
    bool wrote = false;
    std::size_t from = 0;
    std::string_view path_text, content;
    while (next_entry(bundle, from, path_text, content)) {
        const fs::path path = entry_path(path_text);
        if (path.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory() ||
            *path.begin() == "..")
            return false;
        try {
            if (!write_all(target / path, json_unescape(content))) return false;
        } catch (const fs::filesystem_error&) {
            return false;  // a folder of the path is taken by a file
        }
        wrote = true;
    }
    return wrote && fs::exists(target / "zevo.pkg.json", ec);
}

bool bundle_file_text(std::string_view bundle, const fs::path& relative, std::string& content) {
    std::size_t from = 0;
    std::string_view path_text, content_text;
    while (next_entry(bundle, from, path_text, content_text)) {
        if (entry_path(path_text).generic_string() != relative.generic_string()) continue;
        content = json_unescape(content_text);
        return true;
    }
    return false;
}

}  // namespace ZevoPkg
