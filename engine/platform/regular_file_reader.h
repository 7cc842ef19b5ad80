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
    // The size when opened.
    std::uint64_t size() const noexcept { return size_; }
    // Reads up to n bytes, retrying short reads until n arrive or the file
    // ends. The count read, or -1 on an error.
    long long read_full(void* out, std::size_t n) noexcept;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};
