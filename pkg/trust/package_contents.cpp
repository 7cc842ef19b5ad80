/*
 * Walks a package folder and lists what counts as its content, in a fixed order, so that equal
 * trees give equal lists. It also holds the name rules for what is left out of the hash and of a
 * publish. Text from the tree is checked for control bytes before its entry is added.
 */
#include "trust/package_contents.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "core/host_text.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

bool package_hash_ignored(const fs::path& path) {
    const fs::path name = path.filename();
    return name == "package.zevobundle.json" || name == "zevo.pkg.sig";
}

namespace {

// The bytes are read as unsigned; as signed char, UTF-8 bytes from 0x80 up would be negative and
// count as control bytes.
bool has_control_byte(std::string_view text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string shown(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        // The backslash is escaped too, so a line feed (\x0a) cannot be confused with a name that
        // spells out those four characters.
        if (c < 0x20 || c == 0x7f || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Checked before the entry counts.
const std::string& plain_text(const std::string& text, const fs::path& root, const char* what) {
    if (has_control_byte(text))
        throw std::runtime_error("refusing to hash package " + path_to_generic_utf8(root) + ": " + what + " '" +
                                 shown(text) + "' holds a control character");
    return text;
}

}  // namespace

std::vector<PackageEntry> package_entries(const fs::path& root) {
    std::vector<PackageEntry> entries;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        if (it.depth() == 0 && package_hash_ignored(it->path())) continue;
        std::error_code ec;
        // is_symlink looks at the link itself while is_directory and is_regular_file follow it. So
        // a link to a file is listed as a file, and a dangling link or a socket is skipped.
        const bool folder_link = it->is_symlink(ec) && it->is_directory(ec);
        if (!folder_link && !it->is_regular_file(ec)) continue;
        PackageEntry entry{it->path(), path_to_generic_utf8(it->path().lexically_relative(root)), folder_link, ""};
        plain_text(entry.relative, root, "path");
        if (folder_link) {
            const fs::path target = fs::read_symlink(it->path(), ec);
            if (!ec) entry.target = plain_text(path_to_generic_utf8(target), root, "link target");
        }
        entries.push_back(std::move(entry));
    }
    // path's operator< compares component by component, on bytes.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Works on the normalised path, so "docs/./api.json" is left out like "docs/api.json". Only the
// exact depth matches: "docs/sub/api.json" and "src/packages/x" are kept.
bool left_out_of_publish(const fs::path& relative) {
    const fs::path normal = relative.lexically_normal();
    auto it = normal.begin();
    if (it == normal.end()) return false;
    const fs::path first = *it;
    if (first == "packages" || first == "artifacts") return true;
    if (++it == normal.end()) return first == "zevo-test-report.json";
    const fs::path second = *it;
    if (++it != normal.end() || first != "docs") return false;
    return second == "index.html" || second == "api.json" || second == "search-index.json";
}

}  // namespace ZevoPkg
