#pragma once
// Files are read whole and replaced whole.
//
// Every read opens the file without blocking and takes only a regular file:
// a FIFO, a device or a socket named where a file belongs (a hand-made
// registry, a hostile package) would otherwise hang the command or feed it
// without end. Whole reads are bounded by what their kind of file can hold.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ZevoPkg {

// Manifests, lock files, policies, registry records and indexes, keys,
// logs and sources.
inline constexpr std::size_t kTextFileLimit = std::size_t{64} << 20;
// The files a package carries and the bundles that hold them whole.
inline constexpr std::size_t kPackageFileLimit = std::size_t{1} << 30;

// The file's bytes; empty when it cannot be read (callers treat a missing
// and an empty file alike, as absent). A path that names something other
// than a regular file or a folder, or a file larger than `limit`, is also
// read as empty, after an error line naming it.
std::string read_all(const std::filesystem::path& path, std::size_t limit = kTextFileLimit);

// Feeds a regular file to `sink` in pieces. False (after an error line for
// what is not a regular file) when it cannot be read; `sink` may have seen
// part of it then.
bool stream_regular_file(const std::filesystem::path& path, const std::function<void(std::string_view)>& sink);

// Copies the regular file `from` to `to` (replaced when present), opened as
// the readers above open it. False with `error` set otherwise.
bool copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Creates a file, which must not exist yet, and writes it plainly piece by
// piece: no temporary, no sync, links not followed. For a folder that is
// filled and then synced and placed whole (a staging or scratch folder).
// What was written stays when a write fails.
class NewFileWriter {
public:
    explicit NewFileWriter(const std::filesystem::path& path);
    ~NewFileWriter();
    NewFileWriter(const NewFileWriter&) = delete;
    NewFileWriter& operator=(const NewFileWriter&) = delete;

    // False once creating or a write failed; later writes are skipped.
    bool write(std::string_view piece);
    // True when the file was created and every write and the close worked.
    bool close();

private:
    int fd_ = -1;
    bool ok_ = false;
};

// The same for a file written in one piece.
bool write_new_file(const std::filesystem::path& path, std::string_view text);

// Creates the parent folders (a failure there throws the file-system error),
// then replaces the file through a temporary beside it: on false the old
// content, if any, is still whole. A target that exists as a FIFO or a
// device (--json /dev/stdout) is written in place, and a FIFO nobody reads
// fails at once instead of waiting for a reader.
bool write_all(const std::filesystem::path& path, std::string_view text);
// The same, with a parent folder that cannot be made counted as a failed
// write instead of an exception.
bool try_write_all(const std::filesystem::path& path, std::string_view text);

}  // namespace ZevoPkg
