// File-system steps of processes that meet in a shared folder: claiming a
// name by creating a directory, writing a file under a name of the caller's
// choosing without ever writing through something planted there, renaming
// it into place, and looking at entries with or without following links.
// Every call returns 0 or the errno of the failure.
#pragma once

#include <cstddef>
#include <string>

// mkdir(2) of one directory (mode 0777 less the umask). EEXIST when the
// name is taken in any form.
int zevo_claim_directory(const std::string& path) noexcept;

enum class ZevoEntryKind { missing, regular, directory, symlink, other };

// stat(2) (follow) or lstat(2). A missing entry is kind missing and 0;
// other failures return their errno.
int zevo_entry_kind(const std::string& path, bool follow, ZevoEntryKind& kind, unsigned long long* size = nullptr) noexcept;

// rename(2).
int zevo_rename_entry(const std::string& from, const std::string& to) noexcept;

// A new file created exclusively (O_EXCL, never through a link) with the
// mode a plain create gives, for files other processes must read.
class ZevoSharedNewFile {
public:
    ZevoSharedNewFile() = default;
    ~ZevoSharedNewFile();
    ZevoSharedNewFile(const ZevoSharedNewFile&) = delete;
    ZevoSharedNewFile& operator=(const ZevoSharedNewFile&) = delete;

    int create(const std::string& path) noexcept;
    // All n bytes, retrying short writes and interruptions.
    int write_all(const void* data, std::size_t n) noexcept;
    // fsync(2).
    int sync() noexcept;
    // close(2); the descriptor is gone afterwards even when it fails.
    int close() noexcept;
    bool is_open() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};
