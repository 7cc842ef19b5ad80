#pragma once
// Tensor host-memory accounting: the process-wide live byte counter that the
// collector watches, the configured limit, and the per-thread collection
// callback through which a tensor allocation can free unreachable tensors
// before it gives up.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/virtual_memory.h"
#include "vm/external_bytes.h"

class GCTensor;

namespace ZevoStd {

// Reserves room for n elements; a buffer of 4 MiB or more gets the
// huge-page hint first, since faulting in fresh memory a small page at a
// time can cost more than filling it (loads that create their tensors).
template <class T>
void ag_reserve_filled_soon(std::vector<T>& v, std::size_t n) {
    v.reserve(n);
    if (n * sizeof(T) >= (std::size_t{4} << 20)) zevo_advise_huge_pages(v.data(), n * sizeof(T));
}

using AgGcCallback = void (*)(void* context);

// Reads an unsigned decimal limit from the environment once per call: unset,
// empty, malformed, 0 or above maximum gives the default.
uint64_t ag_environment_limit(const char* variable, uint64_t default_value, uint64_t maximum);

// ZEVO_TENSOR_MEMORY_LIMIT_MB (1..65536, default 512) in bytes; read once.
uint64_t ag_max_external_bytes();
// ZEVO_TENSOR_MAX_ELEMENTS (1..1000000000, default 10000000); read once.
uint64_t ag_max_elements();
// ZEVO_ATTENTION_MAX_SCORES (1..5000000000, default 50000000); read once.
uint64_t ag_max_attention_scores();

// The element count of a shape (1 for no dimensions). Throws
// "<name>(): tensor rank exceeds 8", "<name>(): tensor dimensions must be
// positive" or "<name>(): tensor exceeds the <L> element safety limit".
uint64_t ag_numel(std::string_view name, const std::vector<uint64_t>& shape, int32_t line);

// This thread's working-buffer bytes held outside any tensor.
uint64_t& ag_temporary_bytes_storage();

// Working bytes held in this thread's temporary count until the scope ends,
// however it ends.
class AgTemporaryBytes {
public:
    AgTemporaryBytes() = default;
    explicit AgTemporaryBytes(uint64_t n) { hold(n); }
    AgTemporaryBytes(const AgTemporaryBytes&) = delete;
    AgTemporaryBytes& operator=(const AgTemporaryBytes&) = delete;
    ~AgTemporaryBytes() { ag_temporary_bytes_storage() -= held_; }
    void hold(uint64_t n) {
        ag_temporary_bytes_storage() += n;
        held_ += n;
    }

private:
    uint64_t held_ = 0;
};

// This thread's collection callback and its context; the VM installs them
// for the duration of a run.
AgGcCallback& ag_gc_callback_storage();
void*& ag_gc_callback_context_storage();

// Checks that n more bytes fit under the limit; when they don't, runs this
// thread's collection callback once and checks again. Throws JitThrow
// "<name>(): allocation would exceed the configured <MiB> MiB tensor memory
// limit" at line when they still don't fit. Reserves nothing.
void ag_preflight_bytes(uint64_t n, std::string_view name, int32_t line);

// Charges n bytes to tensor and to the live counter, or throws
// "<name>(): live tensor buffers exceed the configured <MiB> MiB safety
// limit" and charges nothing.
void ag_reserve_bytes(GCTensor* tensor, uint64_t n, std::string_view name, int32_t line);
// Uncharges min(n, tensor's charge); never fails.
void ag_release_bytes(GCTensor* tensor, uint64_t n) noexcept;

}  // namespace ZevoStd
