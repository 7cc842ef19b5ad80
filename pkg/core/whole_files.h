#pragma once
// Files are read whole and replaced whole.

#include <filesystem>
#include <string>
#include <string_view>

namespace ZevoPkg {

// The file's bytes; empty when it cannot be read (callers treat a missing
// and an empty file alike, as absent).
std::string read_all(const std::filesystem::path& path);

// Creates the parent folders (a failure there throws the file-system error),
// then replaces the file through a temporary beside it: on false the old
// content, if any, is still whole.
bool write_all(const std::filesystem::path& path, std::string_view text);
// The same, with a parent folder that cannot be made counted as a failed
// write instead of an exception.
bool try_write_all(const std::filesystem::path& path, std::string_view text);

}  // namespace ZevoPkg
