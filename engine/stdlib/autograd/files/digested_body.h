#pragma once
// The buffered, digesting byte streams under the checkpoint and rank-file
// formats: every body byte passes one buffer and the SHA-256 on the way, and
// the footer goes around the digest. The formats keep their own size limits
// and error texts; these only report whether the file kept up.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/sha256.h"

class ZevoRegularFileReader;

namespace ZevoStd {

class DigestedBodyWriter {
public:
    // Writes n bytes to the file; false when it failed.
    using Sink = bool (*)(void* file, const std::uint8_t* data, std::size_t n);

    DigestedBodyWriter(Sink sink, void* file, std::size_t buffer_bytes);
    // Body bytes; false when a write to the file failed.
    bool write(const void* data, std::uint64_t n);
    // Bytes outside the digest, buffered like the body.
    bool write_raw(const void* data, std::size_t n);
    // Writes out what is buffered.
    bool flush();
    // The digest of the body so far; the writer is spent for body bytes.
    Sha256Digest finish_digest();

private:
    bool append(const std::uint8_t* p, std::uint64_t n, bool digest);

    Sink sink_;
    void* file_;
    std::size_t size_;
    CheckpointSha256 sha_;
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t used_ = 0;
};

class DigestedBodyReader {
public:
    DigestedBodyReader(ZevoRegularFileReader& in, std::size_t buffer_bytes);
    // Exactly n body bytes, digested; false when the file ended first or a
    // read failed.
    bool read(void* dest, std::uint64_t n);
    // Up to n bytes outside the digest; the count, or -1 on an error.
    long long read_raw(void* dest, std::size_t n);
    // The digest of the body read so far. The reader is spent for body bytes.
    Sha256Digest finish_digest();

private:
    void digest_pending();
    bool refill();

    ZevoRegularFileReader& in_;
    std::size_t size_;
    CheckpointSha256 sha_;
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t pos_ = 0, end_ = 0, digested_ = 0;
};

}  // namespace ZevoStd
