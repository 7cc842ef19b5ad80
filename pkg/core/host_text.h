#pragma once
// Where paths and the environment meet text. Arguments, paths and variables
// are UTF-8 bytes as the system gives them, and a path's native and generic
// forms are the same text.

#include <filesystem>
#include <string>

namespace ZevoPkg {

// The variable's value; empty when unset or empty.
std::string getenv_utf8(const std::string& name);
// The form placed on a child program's argument list.
std::string path_to_utf8(const std::filesystem::path& path);
// The form shown in reports and console lines.
std::string path_to_generic_utf8(const std::filesystem::path& path);
// A folder's own name as the default package name: its last element, with
// a trailing slash, "." or ".." resolved first (as text, not normalised).
std::string folder_own_name(const std::filesystem::path& folder);
// normalize_name of the current folder's last element.
std::string project_name_from_cwd();

}  // namespace ZevoPkg
