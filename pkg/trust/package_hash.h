#pragma once
// The canonical hash of a package folder (or one file): equal trees give
// equal hashes, and any change of a counted file's name, size or bytes
// changes it.

#include <filesystem>
#include <string>

namespace ZevoPkg {

// SHA-256, as 64 lower-case hex digits, of "zevo-package-sha256-v1\n" and
// for every regular file in path order (links followed to files; files
// named package.zevobundle.json or zevo.pkg.sig skipped) the block
// "path:<relative generic path>\nsize:<bytes>\n<bytes>\n". Unreadable files
// count as empty.
std::string package_hash(const std::filesystem::path& path);

}  // namespace ZevoPkg
