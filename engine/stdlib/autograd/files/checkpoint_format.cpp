/*
 * Writes checkpoint files and provides the size-checked reader used to load them. A file is a
 * header, then for each record its name, metadata, values and flagged state arrays, then a digest
 * of the whole body. Writer and reader count body bytes against the file size limit and leave
 * buffering and hashing to their body objects. Shape and Adam counters come from the tensor even
 * for a staged record, so tensors must stay alive and unchanged until the write ends. Each record
 * also owns a charge on the shared temporary byte counter.
 */
#include "stdlib/autograd/files/checkpoint_format.h"

#include <algorithm>

#include "platform/regular_file_reader.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr std::size_t kBuffer = 1u << 16;
constexpr const char* kSave = "autograd_save_checkpoint";
constexpr const char* kLoad = "autograd_load_checkpoint";

// Output callback for the body writer; out is the stream pointer passed in by the CheckpointWriter
// constructor. Stream errors persist, so an earlier failure also yields false.
bool write_stream(void* out, const uint8_t* data, std::size_t n) {
    auto& stream = *static_cast<std::ostream*>(out);
    stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    return static_cast<bool>(stream);
}

// Values go out in blocks converted on the stack, so a float32 or 16-bit
// tensor costs no second full-size copy.
template <class Get>
void write_doubles(CheckpointWriter& w, uint64_t n, Get get) {
    double block[1024];
    for (uint64_t i = 0; i < n;) {
        // The last block may be short: 2500 elements go out as 1024, 1024 and 452.
        const uint64_t m = std::min<uint64_t>(n - i, 1024);
        for (uint64_t k = 0; k < m; ++k) block[k] = get(i + k);
        w.write(block, m * sizeof(double));
        i += m;
    }
}

void write_vector(CheckpointWriter& w, const std::vector<double>& v) { w.write(v.data(), v.size() * sizeof(double)); }

void write_floats(CheckpointWriter& w, const std::vector<float>& v) {
    write_doubles(w, v.size(), [&](uint64_t i) { return static_cast<double>(v[i]); });
}

void write_values(CheckpointWriter& w, const TensorBuffer& b) {
    // Only a valid host copy that is already float64 and has exactly count elements can go out as
    // raw bytes; anything else is read element by element as double.
    if (b.dtype == TensorDType::float64 && b.host_valid && b.bytes.size() == b.count * sizeof(double)) {
        w.write(b.bytes.data(), b.bytes.size());
        return;
    }
    write_doubles(w, b.count, [&](uint64_t i) { return b[i]; });
}

}  // namespace

CheckpointSaveTensor& CheckpointSaveTensor::operator=(CheckpointSaveTensor&& other) noexcept {
    if (this == &other) return *this;
    // The old charge goes back first, because the move of reservation below frees the old amount
    // without adjusting the counter. Self-assignment has to return before this, or the record
    // would lose its charge while keeping its data. After the move, other holds no reservation and
    // cannot return the same charge again.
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
        // Clearing the pointer makes a second call do nothing.
        reservation.reset();
    }
}

CheckpointWriter::CheckpointWriter(std::ostream& out, int32_t line)
    : body_(write_stream, &out, kBuffer), line_(line) {}

void CheckpointWriter::write(const void* data, uint64_t n) {
    // n is tested alone first, since a huge n could wrap the sum round to a small number.
    if (n > kCheckpointFileLimit || written_ + n > kCheckpointFileLimit) {
        ag_fail(kSave, "(): checkpoint exceeds the file size limit", line_);
    }
    if (!body_.write(data, n)) ag_fail(kSave, "(): failed while writing checkpoint", line_);
    written_ += n;
}

uint64_t CheckpointWriter::finish() {
    if (!body_.flush()) ag_fail(kSave, "(): failed while writing checkpoint", line_);
    // The digest is closed before it is appended, so it covers the body only. Its 32 bytes still
    // count towards the limit, so a body that just fits can fail here. The second flush is needed
    // to push the digest out.
    const Sha256Digest digest = body_.finish_digest();
    if (written_ + digest.size() > kCheckpointFileLimit) {
        ag_fail(kSave, "(): checkpoint exceeds the file size limit", line_);
    }
    if (!body_.write_raw(digest.data(), digest.size()) || !body_.flush()) {
        ag_fail(kSave, "(): failed while writing checkpoint", line_);
    }
    written_ += digest.size();
    return written_;
}

CheckpointReader::CheckpointReader(ZevoRegularFileReader& in, int32_t line)
    : file_size_(in.size()), body_(in, kBuffer), line_(line) {}

void CheckpointReader::require(uint64_t n) const {
    // Consumes nothing. With a file size of 100 and 90 bytes consumed, require(10) passes and
    // require(20) fails. The comparison keeps the subtraction from wrapping when more was consumed
    // than the size taken at construction.
    const uint64_t left = file_size_ > consumed_ ? file_size_ - consumed_ : 0;
    if (n > left) ag_fail(kLoad, "(): truncated checkpoint", line_);
}

void CheckpointReader::read(void* dest, uint64_t n) {
    if (n > kCheckpointFileLimit || consumed_ + n > kCheckpointFileLimit) {
        ag_fail(kLoad, "(): checkpoint exceeds the file size limit", line_);
    }
    if (!body_.read(dest, n)) ag_fail(kLoad, "(): truncated checkpoint", line_);
    consumed_ += n;
}

// Bytes read this way do not advance consumed_, so require does not see them.
long long CheckpointReader::read_raw(void* dest, std::size_t n) { return body_.read_raw(dest, n); }

Sha256Digest CheckpointReader::finish_digest() { return body_.finish_digest(); }

uint64_t checkpoint_write_file(std::ostream& out, const std::vector<CheckpointSaveTensor>& records, int32_t line) {
    CheckpointWriter w(out, line);
    w.write(CKPT_MAGIC, sizeof CKPT_MAGIC);
    w.put<uint16_t>(kCheckpointVersion);
    w.put<uint16_t>(0);
    w.put<uint32_t>(static_cast<uint32_t>(records.size()));
    for (const CheckpointSaveTensor& r : records) {
        const GCTensor* t = r.tensor;
        const TensorBuffer& values = r.staged ? r.staged_values : t->host;
        w.put<uint32_t>(static_cast<uint32_t>(r.name.size()));
        w.write(r.name.data(), r.name.size());
        // The writer narrows rank and dtype to one byte each. The dtype and the count come from
        // t->host for staged records too.
        const uint8_t head[4] = {static_cast<uint8_t>(t->shape.size()), static_cast<uint8_t>(t->requires_grad ? 1 : 0),
                                 r.state_flags, static_cast<uint8_t>(t->host.dtype)};
        w.write(head, sizeof head);
        w.put<uint64_t>(t->host.count);
        for (const uint64_t d : t->shape) w.put<uint64_t>(d);
        // The Adam counters stand before the values, while the arrays follow them in the order
        // master weights, first moment, second moment, velocity. A reader must keep to this order.
        // No array has a length of its own, so each state vector must hold as many elements as the
        // count written above.
        if (r.state_flags & kCkptAdam) {
            w.put<uint64_t>(t->adam_step);
            w.put<double>(t->beta1_power);
            w.put<double>(t->beta2_power);
        }
        write_values(w, values);
        if (r.state_flags & kCkptMaster) write_floats(w, r.master_weights);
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
