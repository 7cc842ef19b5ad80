#pragma once
// The canonical hash of a package folder (or one file): equal trees give
// equal hashes, and any change of a counted file's name, size or bytes
// changes it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "trust/package_contents.h"

namespace ZevoPkg {

// SHA-256, as 64 lower-case hex digits, of "zevo-package-sha256-v1\n" and,
// for every regular file in component-wise path order (links followed to
// files; package.zevobundle.json and zevo.pkg.sig left out at the root
// only), the record "path:<relative generic path>\nsize:<n>\n" <bytes>
// "\n". A link to a folder is never descended; it gives the record
// "link:<relative path>\ntarget:<link text>\n" in its place in the order.
// A single file is one record under its own name, with no names left out.
// Unreadable files count as empty; a missing path is the version line
// alone. Files are streamed, so memory stays flat. Errors of the folder
// walk are thrown.
std::string package_hash(const std::filesystem::path& path);

// SHA-256 of "<label>\n" and the one record of the file under its own name.
std::string file_content_hash(const std::filesystem::path& path, std::string_view label);

// The fresh state of fallback_hash64: this code base's own basis, not the
// standard FNV-1a one.
inline constexpr std::uint64_t kFallbackHashBasis = 0x5a65766f706b6721ull;

// FNV-1a steps over the bytes from `state` on; the result continues the
// hash over further bytes. hex64 of it is the 16-digit fallback text.
std::uint64_t fallback_hash64(std::string_view bytes, std::uint64_t state = kFallbackHashBasis) noexcept;

// Tests only: hash as though SHA-256 could not be had, so the two hashes
// above give their 16-digit fallback forms.
void set_package_sha256_unavailable_for_testing(bool unavailable) noexcept;

}  // namespace ZevoPkg
