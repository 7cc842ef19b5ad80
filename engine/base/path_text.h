#pragma once
// Script paths are UTF-8 byte strings; on Linux the native path text is the
// same bytes, so these conversions copy the text unchanged and never fail.
// Every builtin that names a file turns the script's bytes into a path here,
// right before the OS call, and every path handed back to a script comes out
// through fs_path_to_utf8 or fs_path_to_generic_utf8. Stateless and safe on
// any thread.

#include <filesystem>
#include <string>

namespace ZevoStd {

// The path whose native text is exactly these bytes (separators untouched,
// nothing normalised, zero bytes kept).
std::filesystem::path fs_path_from_utf8(const std::string& bytes);

// The path's native text, byte for byte.
std::string fs_path_to_utf8(const std::filesystem::path& path);

// The native text with every run of '/' collapsed to one: a root stays "/",
// a trailing separator stays a trailing "/".
std::string fs_path_to_generic_utf8(const std::filesystem::path& path);

}  // namespace ZevoStd
