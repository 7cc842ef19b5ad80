#pragma once
// The ZEVOCKPT checkpoint file: its limits, the writer's input record, and
// the streaming writer and reader that pass every body byte through one
// 64 KiB buffer and the SHA-256 of the footer on the way (digested_body.h).
//
// Layout (little-endian): "ZEVOCKPT", u16 version (1..3, written as 3), u16
// flags 0, u32 tensor count, the records, then the SHA-256 of everything
// before it. A record: u32 name length, name, u8 rank, requires_grad, state
// flags, dtype (a must-be-zero byte in version 1), u64 element count, rank
// u64 dimensions, [Adam step u64, beta1 and beta2 powers f64], values,
// [master weights], [Adam first and second moments], [SGD velocity], each
// array count f64 values.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "stdlib/autograd/files/digested_body.h"
#include "stdlib/autograd/tensor_object.h"

class ZevoRegularFileReader;

namespace ZevoStd {

inline constexpr char CKPT_MAGIC[8] = {'Z', 'E', 'V', 'O', 'C', 'K', 'P', 'T'};
inline constexpr uint16_t kCheckpointVersion = 3;
inline constexpr uint64_t kCheckpointFileLimit = 0x1040000000ull;  // 65 GiB, footer included
inline constexpr uint64_t kCheckpointMinFile = 48;                  // header and footer alone
inline constexpr uint32_t kCheckpointMaxTensors = 100000;
inline constexpr uint32_t kCheckpointMaxName = 512;

// State flag bits of a record.
inline constexpr uint8_t kCkptAdam = 1;
inline constexpr uint8_t kCkptSgd = 2;
inline constexpr uint8_t kCkptMaster = 4;
inline constexpr uint8_t kCkptCudaMarker = 8;

// One tensor to write. Move-only: it owns its staged copies and the
// temporary-byte reservation taken for them, which it gives back when it
// is destroyed or overwritten.
struct CheckpointSaveTensor {
    std::string name;
    GCTensor* tensor = nullptr;  // kept alive by the caller's rooted dictionary
    uint8_t state_flags = 0;
    bool staged = false;  // values and state come from the members below
    TensorBuffer staged_values;
    std::vector<float> master_weights;
    std::vector<float> adam_m;
    std::vector<float> adam_v;
    std::vector<float> sgd_velocity;
    std::unique_ptr<uint64_t> reservation;  // bytes added to the thread's temporary count

    CheckpointSaveTensor() = default;
    CheckpointSaveTensor(std::string n, GCTensor* t) : name(std::move(n)), tensor(t) {}
    ~CheckpointSaveTensor() { give_back(); }
    CheckpointSaveTensor(const CheckpointSaveTensor&) = delete;
    CheckpointSaveTensor& operator=(const CheckpointSaveTensor&) = delete;
    CheckpointSaveTensor(CheckpointSaveTensor&& other) noexcept { *this = std::move(other); }
    CheckpointSaveTensor& operator=(CheckpointSaveTensor&& other) noexcept;

private:
    void give_back() noexcept;
};

class CheckpointWriter {
public:
    CheckpointWriter(std::ostream& out, int32_t line);
    // Refuses before writing when the file would pass its limit.
    void write(const void* data, uint64_t n);
    template <class T>
    void put(T v) {
        write(&v, sizeof v);
    }
    // Writes the digest of everything so far, outside the digest, and
    // returns the file size.
    uint64_t finish();

private:
    DigestedBodyWriter body_;
    uint64_t written_ = 0;
    int32_t line_;
};

class CheckpointReader {
public:
    CheckpointReader(ZevoRegularFileReader& in, int32_t line);
    // Exactly n body bytes, digested, or "truncated checkpoint".
    void read(void* dest, uint64_t n);
    template <class T>
    T get() {
        T v;
        read(&v, sizeof v);
        return v;
    }
    // The file must still hold n more body bytes, else "truncated
    // checkpoint": checked before a declared size is allocated.
    void require(uint64_t n) const;
    // Up to n bytes outside the digest; the count, or -1 on an error.
    long long read_raw(void* dest, std::size_t n);
    // The digest of the body read so far. The reader is spent for reads.
    Sha256Digest finish_digest();

private:
    uint64_t file_size_;
    DigestedBodyReader body_;
    uint64_t consumed_ = 0;
    int32_t line_;
};

// Writes the whole file to out (already open on the temporary) and returns
// its size. Trusts the records: the save builtin has validated them.
uint64_t checkpoint_write_file(std::ostream& out, const std::vector<CheckpointSaveTensor>& records, int32_t line);

}  // namespace ZevoStd
