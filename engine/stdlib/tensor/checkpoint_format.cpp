/*
 * Streams tensor checkpoints out and back through 64 KiB buffers while keeping a running SHA-256.
 * On saving, checkpoint_write_file sends a header and then one record after another through
 * CheckpointWriter, whose finish appends the digest of everything before it and so must be the
 * last call. CheckpointReader hashes bytes as the caller consumes them, not as they arrive from
 * the file, because one refill can hold both payload and the trailing digest. Payload therefore
 * goes through read and the stored digest through read_raw, which stays out of the hash. Tensor
 * values and optimizer state are written as doubles whatever their type in memory.
 */
#include "stdlib/tensor/checkpoint_format.h"

#include <algorithm>
#include <cstring>

#include "platform/regular_file_reader.h"
#include "stdlib/tensor/tensor_memory.h"
#include "stdlib/tensor/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr std::size_t kBuffer = 1u << 16;
constexpr const char* kSave = "autograd_save_checkpoint";
constexpr const char* kLoad = "autograd_load_checkpoint";

// Values go out in blocks converted on the stack, so a float32 or 16-bit
// tensor costs no second full-size copy.
template <class Get>
void write_doubles(CheckpointWriter& w, uint64_t n, Get get) {
    // The block takes 8 KiB, and the last one may be short: 2500 values go out as 1024, 1024 and
    // 452.
    double block[1024];
    for (uint64_t i = 0; i < n;) {
        const uint64_t m = std::min<uint64_t>(n - i, 1024);
        for (uint64_t k = 0; k < m; ++k) block[k] = get(i + k);
        w.write(block, m * sizeof(double));
        i += m;
    }
}

void write_vector(CheckpointWriter& w, const std::vector<double>& v) { w.write(v.data(), v.size() * sizeof(double)); }

void write_floats(CheckpointWriter& w, const std::vector<float>& v) {
    // Widening to double gives staged float copies the same layout in the file as the double
    // vectors that write_vector sends.
    write_doubles(w, v.size(), [&](uint64_t i) { return static_cast<double>(v[i]); });
}

void write_values(CheckpointWriter& w, const TensorBuffer& b) {
    // The raw bytes are used only if they already are the file's doubles, are valid on the host
    // and match the count exactly. Anything else is read element by element.
    if (b.dtype == TensorDType::float64 && b.host_valid && b.bytes.size() == b.count * sizeof(double)) {
        w.write(b.bytes.data(), b.bytes.size());
        return;
    }
    write_doubles(w, b.count, [&](uint64_t i) { return b[i]; });
}

}  // namespace

CheckpointSaveTensor& CheckpointSaveTensor::operator=(CheckpointSaveTensor&& other) noexcept {
    if (this == &other) return *this;
    // The old reservation has to be returned before the member is overwritten below, or its bytes
    // would stay in the temporary count. The self-assignment test keeps an object from giving up
    // its own.
    give_back();
    name = std::move(other.name);
    tensor = other.tensor;
    state_flags = other.state_flags;
    staged = other.staged;
    staged_values = std::move(other.staged_values);
    master_weights = std::move(other.master_weights);
    adam_m = std::move(other.adam_m);
    adam_v = std::move(other.adam_v);
    sgd_velocity = std::move(other.sgd_velocity);
    reservation = std::move(other.reservation);
    return *this;
}

void CheckpointSaveTensor::give_back() noexcept {
    if (reservation) {
        ag_temporary_bytes_storage() -= *reservation;
        reservation.reset();
    }
}

CheckpointWriter::CheckpointWriter(std::ostream& out, int32_t line)
    : out_(out), line_(line), buf_(new uint8_t[kBuffer]) {}

void CheckpointWriter::drain() {
    if (used_ == 0) return;
    sha_.update(buf_.get(), used_);
    out_.write(reinterpret_cast<const char*>(buf_.get()), static_cast<std::streamsize>(used_));
    used_ = 0;
    if (!out_) ag_fail(kSave, "(): failed while writing checkpoint", line_);
}

void CheckpointWriter::write(const void* data, uint64_t n) {
    // Testing n alone first keeps written_ + n from wrapping around, as written_ itself stays
    // within the limit.
    if (n > kCheckpointFileLimit || written_ + n > kCheckpointFileLimit) {
        ag_fail(kSave, "(): checkpoint exceeds the file size limit", line_);
    }
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t left = n;
    while (left > 0) {
        // The direct path needs an empty buffer, or these bytes would overtake those still
        // waiting. With 65000 bytes buffered, a write of 100000 first copies 536 and drains, then
        // sends 65536 directly and buffers the last 33928.
        if (used_ == 0 && left >= kBuffer) {
            // Whole blocks skip the copy: digest and write them in place.
            const uint64_t m = left - left % kBuffer;
            sha_.update(p, m);
            out_.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(m));
            if (!out_) ag_fail(kSave, "(): failed while writing checkpoint", line_);
            p += m;
            left -= m;
            continue;
        }
        const std::size_t m = static_cast<std::size_t>(std::min<uint64_t>(left, kBuffer - used_));
        std::memcpy(buf_.get() + used_, p, m);
        used_ += m;
        p += m;
        left -= m;
        if (used_ == kBuffer) drain();
    }
    written_ += n;
}

uint64_t CheckpointWriter::finish() {
    drain();
    // The buffer is drained first so that the digest covers all the payload. The digest itself
    // goes straight to the stream, since passing it through write would hash it, but it still
    // counts towards the size limit and the returned total.
    const Sha256Digest digest = sha_.finish();
    if (written_ + digest.size() > kCheckpointFileLimit) {
        ag_fail(kSave, "(): checkpoint exceeds the file size limit", line_);
    }
    out_.write(reinterpret_cast<const char*>(digest.data()), static_cast<std::streamsize>(digest.size()));
    if (!out_) ag_fail(kSave, "(): failed while writing checkpoint", line_);
    written_ += digest.size();
    return written_;
}

CheckpointReader::CheckpointReader(ZevoRegularFileReader& in, int32_t line)
    : in_(in), file_size_(in.size()), line_(line), buf_(new uint8_t[kBuffer]) {}

void CheckpointReader::require(uint64_t n) const {
    // What is left is measured from the bytes consumed, not from the file position, which may be a
    // buffer ahead. The subtraction stops at zero instead of wrapping.
    const uint64_t left = file_size_ > consumed_ ? file_size_ - consumed_ : 0;
    if (n > left) ag_fail(kLoad, "(): truncated checkpoint", line_);
}

void CheckpointReader::digest_pending() {
    if (pos_ > digested_) sha_.update(buf_.get() + digested_, pos_ - digested_);
    digested_ = pos_;
}

bool CheckpointReader::refill() {
    // Consumed bytes must be hashed before the buffer is overwritten. A false return means end of
    // file or a read failure, and only the failure sets error_.
    digest_pending();
    pos_ = end_ = digested_ = 0;
    const long long got = in_.read_full(buf_.get(), kBuffer);
    if (got <= 0) {
        if (got < 0) error_ = true;
        return false;
    }
    end_ = static_cast<std::size_t>(got);
    return true;
}

void CheckpointReader::read(void* dest, uint64_t n) {
    if (n > kCheckpointFileLimit || consumed_ + n > kCheckpointFileLimit) {
        ag_fail(kLoad, "(): checkpoint exceeds the file size limit", line_);
    }
    auto* p = static_cast<uint8_t*>(dest);
    uint64_t left = n;
    while (left > 0) {
        if (pos_ == end_) {
            // This runs only with the buffer used up; its pending bytes are hashed first because
            // SHA-256 depends on the order.
            if (left >= kBuffer) {
                // Large arrays are read straight into place and digested there.
                digest_pending();
                const uint64_t want = left - left % kBuffer;
                const long long got = in_.read_full(p, static_cast<std::size_t>(want));
                if (got > 0) sha_.update(p, static_cast<std::size_t>(got));
                if (got != static_cast<long long>(want)) ag_fail(kLoad, "(): truncated checkpoint", line_);
                p += want;
                left -= want;
                continue;
            }
            if (!refill()) ag_fail(kLoad, "(): truncated checkpoint", line_);
        }
        const std::size_t m = static_cast<std::size_t>(std::min<uint64_t>(left, end_ - pos_));
        std::memcpy(p, buf_.get() + pos_, m);
        pos_ += m;
        p += m;
        left -= m;
    }
    consumed_ += n;
}

long long CheckpointReader::read_raw(void* dest, std::size_t n) {
    // Bytes consumed earlier by read still belong in the digest, so they are hashed before raw
    // reading begins.
    digest_pending();
    auto* p = static_cast<uint8_t*>(dest);
    std::size_t got = 0;
    while (got < n) {
        if (pos_ == end_) {
            // The buffer is reset by hand because refill would hash the raw bytes just taken. End
            // of file gives a short count, a read failure gives -1, and consumed_ is left alone.
            pos_ = end_ = digested_ = 0;
            const long long r = in_.read_full(buf_.get(), kBuffer);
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

Sha256Digest CheckpointReader::finish_digest() {
    // Only consumed bytes count. If one refill brought 100 payload bytes and a 32-byte digest, and
    // read took the 100, the hash covers those and read_raw can still fetch the 32.
    digest_pending();
    return sha_.finish();
}

uint64_t checkpoint_write_file(std::ostream& out, const std::vector<CheckpointSaveTensor>& records, int32_t line) {
    CheckpointWriter w(out, line);
    w.write(CKPT_MAGIC, sizeof CKPT_MAGIC);
    w.put<uint16_t>(kCheckpointVersion);
    w.put<uint16_t>(0);
    w.put<uint32_t>(static_cast<uint32_t>(records.size()));
    for (const CheckpointSaveTensor& r : records) {
        const GCTensor* t = r.tensor;
        // A staged record supplies its own values, but the shape, flags, dtype and step data below
        // still come from the live tensor.
        const TensorBuffer& values = r.staged ? r.staged_values : t->host;
        w.put<uint32_t>(static_cast<uint32_t>(r.name.size()));
        w.write(r.name.data(), r.name.size());
        const uint8_t head[4] = {static_cast<uint8_t>(t->shape.size()), static_cast<uint8_t>(t->requires_grad ? 1 : 0),
                                 r.state_flags, static_cast<uint8_t>(t->host.dtype)};
        w.write(head, sizeof head);
        w.put<uint64_t>(t->host.count);
        for (const uint64_t d : t->shape) w.put<uint64_t>(d);
        if (r.state_flags & kCkptAdam) {
            w.put<uint64_t>(t->adam_step);
            w.put<double>(t->beta1_power);
            w.put<double>(t->beta2_power);
        }
        write_values(w, values);
        if (r.state_flags & kCkptMaster) write_floats(w, r.master_weights);
        // The first moments precede the second ones in both branches, so the file does not show
        // whether a record was staged.
        if (r.state_flags & kCkptAdam) {
            if (r.staged) {
                write_floats(w, r.adam_m);
                write_floats(w, r.adam_v);
            } else {
                write_vector(w, t->adam_m);
                write_vector(w, t->adam_v);
            }
        }
        if (r.state_flags & kCkptSgd) {
            if (r.staged) {
                write_floats(w, r.sgd_velocity);
            } else {
                write_vector(w, t->velocity);
            }
        }
    }
    return w.finish();
}

}  // namespace ZevoStd
