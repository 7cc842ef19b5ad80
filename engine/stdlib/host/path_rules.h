#pragma once
// The path text rules behind the path, query and listing builtins, applied
// to script text without touching the file system. Both '/' and '\' separate
// elements (scripts written for other hosts keep working); every separator
// these functions insert or rewrite is '/'. There are no drives or root
// names: "C:" is an ordinary element. A path is absolute when it starts with
// a separator, and a path ending in a separator has an empty last element.

#include <string>
#include <string_view>

namespace ZevoStd {

constexpr bool path_is_separator(char c) noexcept { return c == '/' || c == '\\'; }

// Starts with a separator.
bool path_is_absolute(std::string_view path) noexcept;

// The last element; empty for "", a bare root or a trailing separator.
std::string_view path_file_name(std::string_view path) noexcept;

// Everything before the last element, without the separators between them
// ("a//b" gives "a"); a root stays ("/a" gives "/"). A path without elements
// ("", "/") is its own parent; a single element has an empty parent.
std::string_view path_parent(std::string_view path) noexcept;

// From the file name's last '.' on, the dot included; empty for names
// without a dot, names whose only dot leads (".profile", ".") and "..".
std::string_view path_extension(std::string_view path) noexcept;

// The file name without its extension.
std::string_view path_stem(std::string_view path) noexcept;

// The lexical normal form: separators become single '/', "." elements go,
// "name/.." pairs cancel, ".." right after the root goes, a final ".." keeps
// no trailing separator, and a relative path that empties becomes ".".
std::string path_lexically_normal(std::string_view path);

// Appends part to base: an absolute part replaces base; otherwise a '/'
// goes between them when base has a file name.
std::string path_append(std::string_view base, std::string_view part);

// The lexical normal form with any trailing separator dropped (a bare root
// stays "/"), so "x/" and "x" compare equal.
std::string path_comparable(std::string_view path);

// Every '\' turned into '/', for text that is about to reach the OS.
std::string path_with_slashes(std::string_view path);

// A zero byte would end the text early at the OS and name another file, so
// such a path is treated as one that cannot be found or opened.
bool path_has_zero_byte(std::string_view path) noexcept;

}  // namespace ZevoStd
