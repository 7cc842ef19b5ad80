#pragma once
// Gradient all-reduce across engine processes through a shared folder.
//
// Every rank publishes its gradients of one step as a ZEVOGRAD rank file,
// waits until all ranks have done so, then reads all files in rank order
// and adds them up, so that every rank ends with the same bits. Layout of
// the rendezvous folder R:
//
//   R/run-<sha256 hex of run_id>/step-<S>/rank-<r>.lock   claim (a directory)
//                                        /.rank-<r>.tmp-<32 hex>  while writing
//                                        /rank-<r>.zgrad  published file
//
// A rank file (little-endian, packed): "ZEVOGRAD", u16 version 1, u8
// average, u8 0, u32 world_size, u32 rank, u64 step, u32 parameter count N,
// u32 run_id length L, u64 total elements T, the run_id bytes, N
// descriptors (u32 index, u8 dtype, u8 ndim, u16 0, u64 count, ndim u64
// dimensions), T binary64 gradient values, then the SHA-256 of all of it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha256.h"
#include "stdlib/autograd/files/digested_body.h"
#include "vm/value.h"

class GCTensor;
class ZevoRegularFileReader;
class ZevoSharedNewFile;

namespace ZevoStd {

inline constexpr char DIST_GRAD_MAGIC[8] = {'Z', 'E', 'V', 'O', 'G', 'R', 'A', 'D'};
inline constexpr uint16_t kDistGradVersion = 1;
inline constexpr uint64_t DIST_GRAD_MAX_BYTES = 0x1040000000ull;  // 65 GiB, footer included
inline constexpr uint64_t kDistGradHeaderBytes = 44;

struct DistributedGradientOptions {
    std::string rendezvous;
    std::string run_id;
    uint64_t step = 0;
    uint64_t rank = 0;
    uint64_t world_size = 1;
    bool average = true;
    uint64_t timeout_ms = 30000;
};

struct DistributedGradientParameter {
    GCTensor* tensor = nullptr;  // kept alive by the caller's arguments
    uint8_t dtype = 0;
    uint64_t offset = 0;  // gradient elements of the parameters before it
};

// Buffered writer over a freshly created rank file; every body byte passes
// the digest. Errors are the builtin's script errors at line.
class DistributedGradientWriter {
public:
    DistributedGradientWriter(ZevoSharedNewFile& file, int32_t line);
    void write(const void* data, uint64_t n);
    template <class T>
    void put(T v) {
        write(&v, sizeof v);
    }
    // Appends the digest of everything so far, outside the digest, and
    // writes out what is buffered.
    void finish();
    uint64_t written() const noexcept { return written_; }

private:
    DigestedBodyWriter body_;
    uint64_t written_ = 0;
    int32_t line_;
};

// Buffered reader; body bytes are digested in whole spans as they are
// consumed, the footer is compared at the end.
class DistributedGradientReader {
public:
    DistributedGradientReader(ZevoRegularFileReader& in, int32_t line);
    void read(void* dest, uint64_t n);
    template <class T>
    T get() {
        T v;
        read(&v, sizeof v);
        return v;
    }
    void verify_footer();

private:
    DigestedBodyReader body_;
    uint64_t consumed_ = 0;
    int32_t line_;
};

std::string distributed_rank_path(const std::string& step_directory, uint64_t rank);
std::string distributed_digest_hex(std::string_view text);

// The exact size of the rank file for these options and parameters, or
// "gradient file is too large".
uint64_t distributed_expected_file_size(const DistributedGradientOptions& options,
                                        const std::vector<DistributedGradientParameter>& parameters,
                                        uint64_t total, int32_t line);

// Claims, writes and renames this rank's file into place; returns its size.
uint64_t distributed_publish_rank(const DistributedGradientOptions& options,
                                  const std::vector<DistributedGradientParameter>& parameters, uint64_t total,
                                  const std::string& step_directory, int32_t line);

// Reads and checks the file of rank `expected_rank`; adds its values into
// the accumulators (one vector per parameter) when they are given.
void distributed_read_rank(const std::string& path, const DistributedGradientOptions& options,
                           const std::vector<DistributedGradientParameter>& parameters, uint64_t total,
                           uint64_t expected_rank, std::vector<std::vector<double>>* accumulators, int32_t line);

DistributedGradientOptions distributed_parse_options(const Value* args, int argc, int line);
std::vector<DistributedGradientParameter> distributed_collect_parameters(const Value& parameters, uint64_t& total,
                                                                         int line);
// Returns once every rank file exists, or throws on the deadline.
void distributed_wait_for_ranks(const DistributedGradientOptions& options, const std::string& step_directory,
                                int line);

Value b_autograd_all_reduce_gradients(const Value* args, int argc, int line);

}  // namespace ZevoStd
