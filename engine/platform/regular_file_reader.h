// Reading a file that must be a regular file named directly, not through a
// symbolic link. The checks are made on the opened descriptor, so the file
// cannot be swapped for a link between check and open, and a FIFO or device
// never blocks the open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ZevoRegularOpen {
    ok,
    symlink,      // the last component is a symbolic link
    not_regular,  // missing, a directory, a FIFO, a device ...
    cannot_open,  // a regular file that could not be opened (permissions)
};

class ZevoRegularFileReader {
public:
    ZevoRegularFileReader() = default;
    ~ZevoRegularFileReader();
    ZevoRegularFileReader(const ZevoRegularFileReader&) = delete;
    ZevoRegularFileReader& operator=(const ZevoRegularFileReader&) = delete;

    ZevoRegularOpen open(const std::string& path) noexcept;
    // Opens relative below folder without passing through any symbolic
    // link or "..": one component at a time from a descriptor of the folder
    // (openat2 with RESOLVE_BENEATH where the kernel has it), then checks the
    // descriptor's real path lies in the folder's. A link or an escape is
    // ZevoRegularOpen::symlink.
    ZevoRegularOpen open_beneath(const std::string& folder, const std::string& relative) noexcept;
    // The size and last-write time (nanoseconds since the epoch) when opened.
    std::uint64_t size() const noexcept { return size_; }
    std::int64_t modified_ns() const noexcept { return modified_ns_; }
    // Whether the opened file belongs to the process's effective user.
    bool owned_by_me() const noexcept { return owned_by_me_; }
    // Whether its group or other users may write to it.
    bool writable_by_others() const noexcept { return writable_by_others_; }
    // Moves the read position to offset from the start; false on failure.
    bool seek(std::uint64_t offset) noexcept;
    // Reads up to n bytes, retrying short reads until n arrive or the file
    // ends. The count read, or -1 on an error.
    long long read_full(void* out, std::size_t n) noexcept;

private:
    ZevoRegularOpen adopt(int fd) noexcept;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::int64_t modified_ns_ = 0;
    bool owned_by_me_ = false;
    bool writable_by_others_ = false;
};

// The size and last-write time of path itself (a symbolic link is not
// followed), to notice a file that changed after it was opened. 0 or the
// errno of the failure.
int zevo_file_stamp(const std::string& path, std::uint64_t& size, std::int64_t& modified_ns) noexcept;

// Reads path whole into out when, once opened (links followed), it is a
// regular file of at most max_bytes. False for anything else (a FIFO or a
// device is never waited on), out then unspecified.
bool zevo_read_small_file(const std::string& path, std::uintmax_t max_bytes, std::string& out);
