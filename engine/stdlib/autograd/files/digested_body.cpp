/*
 * Moves bytes to and from a file through one fixed buffer while feeding the body bytes to SHA-256
 * in file order. On the way out, append fills the buffer and passes it to the sink once full, so a
 * final flush is needed for the last partial one. On the way in, hashing lags behind: digested_
 * trails pos_, and digest_pending closes the gap before the buffer is overwritten or the digest is
 * taken.
 */
#include "stdlib/autograd/files/digested_body.h"

#include <algorithm>
#include <cstring>

#include "platform/regular_file_reader.h"

namespace ZevoStd {

// ---- writer -------------------------------------------------------------

DigestedBodyWriter::DigestedBodyWriter(Sink sink, void* file, std::size_t buffer_bytes)
    : sink_(sink), file_(file), size_(buffer_bytes), buf_(new std::uint8_t[buffer_bytes]) {}

bool DigestedBodyWriter::flush() {
    if (used_ == 0) return true;
    // used_ is cleared before the sink runs, so bytes of a failed write are dropped and a later
    // flush does not send them again.
    const std::size_t n = used_;
    used_ = 0;
    return sink_(file_, buf_.get(), n);
}

bool DigestedBodyWriter::append(const std::uint8_t* p, std::uint64_t n, bool digest) {
    while (n > 0) {
        // The direct path needs an empty buffer, or these bytes would overtake the ones still
        // held. With size_ 8 and 3 bytes held, 20 more go as 5 to fill and flush, 8 directly, and
        // 7 kept.
        if (used_ == 0 && n >= size_) {
            // Whole buffers' worth skip the copy.
            const auto m = static_cast<std::size_t>(n - n % size_);
            if (digest) sha_.update(p, m);
            if (!sink_(file_, p, m)) return false;
            p += m;
            n -= m;
            continue;
        }
        const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - used_));
        std::memcpy(buf_.get() + used_, p, m);
        if (digest) sha_.update(p, m);
        used_ += m;
        p += m;
        n -= m;
        if (used_ == size_ && !flush()) return false;
    }
    return true;
}

bool DigestedBodyWriter::write(const void* data, std::uint64_t n) {
    return append(static_cast<const std::uint8_t*>(data), n, true);
}

bool DigestedBodyWriter::write_raw(const void* data, std::size_t n) {
    return append(static_cast<const std::uint8_t*>(data), n, false);
}

Sha256Digest DigestedBodyWriter::finish_digest() { return sha_.finish(); }

// ---- reader -------------------------------------------------------------

DigestedBodyReader::DigestedBodyReader(ZevoRegularFileReader& in, std::size_t buffer_bytes)
    : in_(in), size_(buffer_bytes), buf_(new std::uint8_t[buffer_bytes]) {}

void DigestedBodyReader::digest_pending() {
    if (pos_ > digested_) sha_.update(buf_.get() + digested_, pos_ - digested_);
    digested_ = pos_;
}

bool DigestedBodyReader::refill() {
    // Must come before read_full overwrites bytes that were handed out but not yet hashed.
    digest_pending();
    pos_ = end_ = digested_ = 0;
    const long long got = in_.read_full(buf_.get(), size_);
    if (got <= 0) return false;
    end_ = static_cast<std::size_t>(got);
    return true;
}

bool DigestedBodyReader::read(void* dest, std::uint64_t n) {
    auto* p = static_cast<std::uint8_t*>(dest);
    while (n > 0) {
        if (pos_ == end_) {
            if (n >= size_) {
                // Large arrays are read straight into place and digested there.
                digest_pending();
                // Whatever was buffered ahead of these bytes is hashed by now, which keeps file
                // order. A remainder below size_ goes through the buffer on the next turn.
                const std::uint64_t want = n - n % size_;
                const long long got = in_.read_full(p, static_cast<std::size_t>(want));
                if (got > 0) sha_.update(p, static_cast<std::size_t>(got));
                if (got != static_cast<long long>(want)) return false;
                p += want;
                n -= want;
                continue;
            }
            if (!refill()) return false;
        }
        const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - pos_));
        std::memcpy(p, buf_.get() + pos_, m);
        pos_ += m;
        p += m;
        n -= m;
    }
    return true;
}

long long DigestedBodyReader::read_raw(void* dest, std::size_t n) {
    digest_pending();
    auto* p = static_cast<std::uint8_t*>(dest);
    std::size_t got = 0;
    while (got < n) {
        if (pos_ == end_) {
            // refill cannot be used here, since it would hash the raw bytes already passed.
            pos_ = end_ = digested_ = 0;
            const long long r = in_.read_full(buf_.get(), size_);
            if (r < 0) return -1;
            if (r == 0) break;
            end_ = static_cast<std::size_t>(r);
        }
        const std::size_t m = std::min(n - got, end_ - pos_);
        std::memcpy(p + got, buf_.get() + pos_, m);
        pos_ += m;
        got += m;
    }
    digested_ = pos_;  // raw bytes never enter the digest
    return static_cast<long long>(got);
}

Sha256Digest DigestedBodyReader::finish_digest() {
    // After read_raw the two positions are equal, so this adds nothing and a footer read
    // beforehand stays out of the digest.
    digest_pending();
    return sha_.finish();
}

}  // namespace ZevoStd
