/*
 * Turns a package folder or a single file into one hash by feeding a digest a version line and
 * then a record per entry, in the order package_entries gives. A 64-bit fallback hash takes over
 * in both public hash functions while the process-wide flag is set. Files are normally streamed
 * and read whole only when streaming fails.
 */
#include "trust/package_hash.h"

#include <string>
#include <system_error>
#include <vector>

#include "base/sha256.h"
#include "core/digests.h"
#include "core/host_text.h"
#include "core/whole_files.h"
#include "trust/package_contents.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVersionLine = "zevo-package-sha256-v1\n";
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

bool g_sha256_unavailable = false;

// One file's bytes, fed to `sink` piece by piece; false (nothing or only
// part fed) when it cannot be read.
template <class Sink>
bool stream_file(const fs::path& file, Sink& sink) {
    return stream_regular_file(file, [&](std::string_view piece) { sink(piece); });
}

// Appends the record of one file. The size comes first in the text, so it
// is taken before the bytes are streamed; a file that cannot be read or
// changes meanwhile is hashed again from one whole read.
void add_record(ZevoStd::CheckpointSha256& digest, const std::string& relative, const fs::path& file) {
    // Bytes fed to a digest cannot be taken back, so its state is copied before the record starts.
    // If the size is taken as 100 but only 90 bytes arrive, the copy is restored and the record
    // written anew, with size and bytes from the same read.
    const ZevoStd::CheckpointSha256 before = digest;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec) {
        digest.update("path:" + relative + "\nsize:" + std::to_string(size) + "\n");
        std::uintmax_t seen = 0;
        auto sink = [&](std::string_view bytes) {
            digest.update(bytes);
            seen += bytes.size();
        };
        if (stream_file(file, sink) && seen == size) {
            digest.update(std::string_view("\n"));
            return;
        }
    }
    digest = before;
    const std::string bytes = read_all(file, kPackageFileLimit);
    digest.update("path:" + relative + "\nsize:" + std::to_string(bytes.size()) + "\n");
    digest.update(bytes);
    digest.update(std::string_view("\n"));
}

// Continues the hash from `state` over one file. A failed stream may have mixed in part of the
// file, so the second attempt starts again from the saved state.
std::uint64_t fallback_file(const fs::path& file, std::uint64_t state) {
    auto sink = [&](std::string_view bytes) { state = fallback_hash64(bytes, state); };
    const std::uint64_t start = state;
    if (!stream_file(file, sink)) state = fallback_hash64(read_all(file, kPackageFileLimit), start);
    return state;
}

// Unlike the SHA-256 form, this feeds no version line and no sizes, and a single file's name is
// not hashed. A missing path gives the untouched basis as hex.
std::string fallback_package_hash(const fs::path& path, bool is_file, bool is_folder) {
    std::uint64_t state = kFallbackHashBasis;
    if (is_file) {
        state = fallback_file(path, state);
    } else if (is_folder) {
        for (const PackageEntry& f : package_entries(path)) {
            if (f.folder_link) {
                state = fallback_hash64("link:" + f.relative + "\n" + f.target, state);
            } else {
                state = fallback_hash64(f.relative, state);
                state = fallback_file(f.path, state);
            }
        }
    }
    return hex64(state);
}

}  // namespace

// The multiplication wraps modulo 2^64, which unsigned arithmetic defines. Passing a result back
// in as `state` continues the hash: "a" and then "b" gives the same as "ab" at once.
std::uint64_t fallback_hash64(std::string_view bytes, std::uint64_t state) noexcept {
    for (unsigned char c : bytes) {
        state ^= c;
        state *= kFnvPrime;
    }
    return state;
}

void set_package_sha256_unavailable_for_testing(bool unavailable) noexcept { g_sha256_unavailable = unavailable; }

std::string package_hash(const fs::path& path) {
    std::error_code ec;
    const bool is_file = fs::is_regular_file(path, ec);
    // True for whatever exists and is not a regular file; a path that is not a folder then makes
    // the walk in package_entries throw.
    const bool is_folder = !is_file && fs::exists(path, ec);
    if (g_sha256_unavailable) return fallback_package_hash(path, is_file, is_folder);
    ZevoStd::CheckpointSha256 digest;
    digest.update(kVersionLine);
    if (is_file) {
        add_record(digest, path_to_generic_utf8(path.filename()), path);
    } else if (is_folder) {
        for (const PackageEntry& f : package_entries(path)) {
            if (f.folder_link) {
                digest.update("link:" + f.relative + "\ntarget:" + f.target + "\n");
            } else {
                add_record(digest, f.relative, f.path);
            }
        }
    }
    return ZevoStd::sha256_to_hex(digest.finish());
}

// With label "L" and a file a.txt holding "hi", the hashed text is "L\npath:a.txt\nsize:2\nhi\n".
// Only the file's own name goes in, so moving it to another folder keeps the hash.
std::string file_content_hash(const fs::path& path, std::string_view label) {
    const std::string bytes = read_all(path);
    std::string text(label);
    text += "\npath:" + path_to_generic_utf8(path.filename()) + "\nsize:" + std::to_string(bytes.size()) + "\n";
    text += bytes;
    text += '\n';
    if (g_sha256_unavailable) return hex64(fallback_hash64(text));
    return sha256_text(text);
}

}  // namespace ZevoPkg
