// Directory listing, walking and globbing. Walking and globbing return the
// regular files below a folder (links to files included, links to folders
// neither returned nor entered) as '/' paths that begin with the folder as
// the script wrote it, lexically normalised, sorted by bytes.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "platform/dir_walk.h"
#include "stdlib/core/checkers.h"
#include "base/regex_wrapper.h"
#include "stdlib/host/fs_common.h"
#include "stdlib/host/glob_pattern.h"
#include "stdlib/host/path_rules.h"
#include "base/path_text.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

namespace fs = std::filesystem;

Value array_of(std::vector<std::string>& items) {
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(items.size());
    for (std::string& s : items) out->elements.push_back(Value::string(std::move(s)));
    return Value::object(out);
}

// The text every item starts with: the folder's normal form and a '/', or
// nothing for the current folder.
std::string item_prefix(const std::string& folder) {
    std::string prefix = path_lexically_normal(folder);
    if (prefix == ".") return {};
    if (prefix.back() != '/') prefix.push_back('/');
    return prefix;
}

// Visits every regular file below folder (opened as the OS text given) with
// the item path and the file's name. The names below the folder come from
// the OS and are kept byte for byte. Returns the error of a root that cannot
// be opened; trouble further down ends the walk quietly.
template <class Visit>
std::error_code for_each_regular_file(const std::string& folder, Visit&& visit) {
    std::string item = item_prefix(folder);
    const std::size_t prefix = item.size();
    auto each = [&](std::string_view relative, std::size_t folder_length) {
        item.resize(prefix);
        item.append(relative);
        visit(item, relative.substr(folder_length));
    };
    return zevo_walk_regular_files(folder, each);
}

Value b_file_list(const char* self, const Value* args, int argc, int line) {
    const std::string& path = one_path_arg(self, args, argc, line);
    if (path_has_zero_byte(path)) fail_not_found(self, line);
    std::error_code ec;
    fs::directory_iterator it(fs_path_from_utf8(path), ec);
    if (ec) fail_fs(self, ec, line);
    std::vector<std::string> names;
    // Advancing throws: a folder that fails half-way ends the run natively.
    for (const fs::directory_iterator end; it != end; ++it) names.push_back(it->path().filename().native());
    return array_of(names);
}

Value b_file_walk(const char* self, const Value* args, int argc, int line) {
    const std::string root = path_with_slashes(need_str_ref(self, args[0], 0, line));
    std::string ext = argc == 2 ? need_str(self, args[1], 1, line) : std::string();
    if (!ext.empty() && ext.front() != '.') ext.insert(ext.begin(), '.');
    if (path_has_zero_byte(root) || root.empty())
        fail_not_found(self, line);
    std::vector<std::string> items;
    const std::error_code ec = for_each_regular_file(root, [&](const std::string& item, std::string_view name) {
        if (ext.empty() || path_extension(name) == ext) items.push_back(item);
    });
    if (ec) fail_fs(self, ec, line);
    std::sort(items.begin(), items.end());
    return array_of(items);
}

Value b_file_glob(const char* self, const Value* args, int argc, int line) {
    const std::string& pattern = one_path_arg(self, args, argc, line);
    if (pattern.empty()) throw JitThrow(std::string(self) + "(): pattern must not be empty", line);
    const std::string working = path_with_slashes(pattern);
    std::vector<std::string> items;
    const std::size_t wild = working.find_first_of("*?");
    if (wild == std::string::npos) {
        std::error_code ec;
        if (!path_has_zero_byte(working) && fs::is_regular_file(fs_path_from_utf8(working), ec) && !ec)
            items.push_back(path_lexically_normal(working));
        return array_of(items);
    }
    const std::size_t slash = working.rfind('/', wild);
    const std::string base = slash == std::string::npos ? std::string(".") : working.substr(0, slash + 1);
    std::error_code ec;
    if (path_has_zero_byte(base) || !fs::is_directory(fs_path_from_utf8(base), ec) || ec) return array_of(items);
    try {
        const std::shared_ptr<const Regex> re = Regex::compile(glob_to_regex(working));
        (void)for_each_regular_file(base, [&](const std::string& item, std::string_view) {
            RegexMatches m(*re, item);
            if (m.next()) items.push_back(item);
        });
    } catch (const RegexError& e) {
        throw JitThrow(std::string(self) + "(): " + e.what(), line);
    }
    std::sort(items.begin(), items.end());
    return array_of(items);
}

constexpr BuiltinEntry kEntries[] = {
    named<"file_list", b_file_list>(),
    alias<"list_dir", "file_list", b_file_list>(),
    named<"file_walk", b_file_walk, 1, 2>("file_walk(path, [extension])",
        "Lists every file below a directory, optionally filtered by extension."),
    alias<"walk_files", "file_walk", b_file_walk, 1, 2>(),
    named<"file_glob", b_file_glob>("file_glob(pattern)",
        "Returns the sorted file paths that match a wildcard pattern."),
    alias<"glob_files", "file_glob", b_file_glob>(),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> dir_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
