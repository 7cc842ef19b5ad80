/*
 * Takes paths apart and rebuilds them purely as text, without asking whether anything exists. The
 * functions that pick out a part return views into the caller's text, which must outlive them,
 * while those that rewrite return new strings. Extension and stem both start from path_file_name,
 * and path_comparable from path_lexically_normal, so a change to either base function reaches the
 * others.
 */
#include "stdlib/host/path_rules.h"

#include <algorithm>
#include <vector>

namespace ZevoStd {

bool path_is_absolute(std::string_view path) noexcept { return !path.empty() && path_is_separator(path.front()); }

std::string_view path_file_name(std::string_view path) noexcept {
    if (path.empty() || path_is_separator(path.back())) return {};
    std::size_t start = path.size();
    while (start > 0 && !path_is_separator(path[start - 1])) --start;
    return path.substr(start);
}

std::string_view path_parent(std::string_view path) noexcept {
    std::size_t root = 0;
    while (root < path.size() && path_is_separator(path[root])) ++root;
    // Also catches the empty path, where both sides are 0, so path.back() below has a character to
    // read.
    if (root == path.size()) return path;
    // The end of the last element, then back over it and its separators.
    std::size_t end = path.size();
    if (path_is_separator(path.back())) {
        while (end > 0 && path_is_separator(path[end - 1])) --end;
        return path.substr(0, end);
    }
    while (end > 0 && !path_is_separator(path[end - 1])) --end;
    if (end == 0) return {};
    while (end > 0 && path_is_separator(path[end - 1])) --end;
    // Reaching 0 here means only root separators stood before the element, so one of them is kept:
    // "/a" gives "/".
    return end == 0 ? path.substr(0, 1) : path.substr(0, end);
}

std::string_view path_extension(std::string_view path) noexcept {
    const std::string_view name = path_file_name(path);
    // Without this test the last dot of ".." at index 1 would pass the check below and give "." as
    // an extension.
    if (name == "..") return {};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot);
}

std::string_view path_stem(std::string_view path) noexcept {
    const std::string_view name = path_file_name(path);
    // Cuts by length, as the extension is always the tail of the name: "d/a.tar.gz" has an 8-byte
    // name and a 3-byte extension, leaving "a.tar".
    return name.substr(0, name.size() - path_extension(path).size());
}

// Keeps a stack of elements and pops one for each ".." that can cancel. "/a/./b/../c//" keeps a,
// pushes and pops b, keeps c, and the final separators set trailing, giving "/a/c/". Empty input
// stays empty and does not become ".".
std::string path_lexically_normal(std::string_view path) {
    if (path.empty()) return {};
    const bool rooted = path_is_separator(path.front());
    std::vector<std::string_view> kept;
    // Whether a separator follows the last kept element: the text ended in
    // one, or the elements after it ("." or a cancelling "..") vanished.
    bool trailing = false;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path_is_separator(path[i])) ++i;
        if (i == path.size()) {
            trailing = true;
            break;
        }
        const std::size_t start = i;
        while (i < path.size() && !path_is_separator(path[i])) ++i;
        const std::string_view element = path.substr(start, i - start);
        if (element == ".") {
            trailing = true;
        } else if (element == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            trailing = true;
        } else if (element == ".." && rooted && kept.empty()) {
            trailing = true;
        } else {
            kept.push_back(element);
            trailing = false;
        }
    }
    std::string out;
    out.reserve(path.size());
    if (rooted) out.push_back('/');
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k > 0) out.push_back('/');
        out.append(kept[k]);
    }
    // The kept test stops a bare root from becoming "//", and "../" comes out as "..".
    if (trailing && !kept.empty() && kept.back() != "..") out.push_back('/');
    if (out.empty()) out = ".";
    return out;
}

std::string path_append(std::string_view base, std::string_view part) {
    if (path_is_absolute(part)) return std::string(part);
    std::string out(base);
    // A base of "a/" or "" has no file name and gets no separator, so "a/" with "b" gives "a/b"
    // and "" with "b" stays "b".
    if (!path_file_name(base).empty()) out.push_back('/');
    out.append(part);
    return out;
}

std::string path_comparable(std::string_view path) {
    std::string out = path_lexically_normal(path);
    // One pop is enough because the normal form never ends in more than one separator.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string path_with_slashes(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool path_has_zero_byte(std::string_view path) noexcept { return path.find('\0') != std::string_view::npos; }

}  // namespace ZevoStd
