/*
 * Decides from text alone whether a directory tree may be removed, and in which form its path is
 * handed on. The checks run in order and the first that matches sets the refusal; target is filled
 * only when none does.
 */
#include "stdlib/host/remove_tree_guard.h"

#include "stdlib/host/path_rules.h"

namespace ZevoStd {

namespace {

bool blank(std::string_view s) noexcept {
    return s.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

}  // namespace

RemoveTreeCheck check_remove_tree(std::string_view path, std::string_view cwd, std::string_view temp) {
    RemoveTreeCheck out;
    if (blank(path)) {
        out.refusal = "file_remove_tree(): path must not be empty";
        return out;
    }
    const std::string normal = path_lexically_normal(path);
    // Testing the normal form also catches longer spellings, such as "a/..", which reduces to ".".
    if (normal == "." || normal == "..") {
        out.refusal = "file_remove_tree(): refusing to remove current or parent directory";
        return out;
    }
    // Without a current directory a relative path cannot be compared. Neither field is set, so
    // callers must look at target as well as refusal.
    if (!path_is_absolute(path) && cwd.empty()) return out;
    const std::string absolute =
        path_is_absolute(path) ? path_comparable(path) : path_comparable(path_append(cwd, path));
    if (absolute == "/") {
        out.refusal = "file_remove_tree(): refusing to remove filesystem root";
    } else if (!cwd.empty() && absolute == path_comparable(cwd)) {
        out.refusal = "file_remove_tree(): refusing to remove current directory";
    } else if (!temp.empty() && absolute == path_comparable(temp)) {
        out.refusal = "file_remove_tree(): refusing to remove temp directory root";
    } else {
        // Relative stays relative: the OS resolves it against the real
        // current directory, whose own text is never rewritten.
        out.target = path_comparable(path);
    }
    return out;
}

}  // namespace ZevoStd
