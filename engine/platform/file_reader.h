// Reading a file piece by piece, for callers that must tell a file that
// cannot be opened from one that fails while being read, or that look at a
// cancel flag or a limit between pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ZevoFileReader {
public:
    ZevoFileReader() = default;
    ~ZevoFileReader();
    ZevoFileReader(const ZevoFileReader&) = delete;
    ZevoFileReader& operator=(const ZevoFileReader&) = delete;

    // Opens path for reading; false when it cannot be opened or names a
    // directory.
    bool open(const std::string& path) noexcept;
    // The size the file had when opened, or -1 when not a regular file.
    std::int64_t size() const noexcept { return size_; }
    // Appends up to max bytes to out; the count read, 0 at the end, -1 on
    // an error.
    long read_into(std::string& out, std::size_t max);
    // Reads up to n bytes at offset (the read position does not move),
    // retrying short reads until n arrive or the file ends: the count
    // read, or -1 on an error. One system call per piece, no seek.
    long long read_at(std::uint64_t offset, void* out, std::size_t n) noexcept;

private:
    int fd_ = -1;
    std::int64_t size_ = -1;
};
