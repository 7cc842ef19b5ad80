/*
 * Meters tensor memory against limits read from the environment. ag_preflight_bytes only asks
 * whether bytes would fit and may run the thread's collection callback; ag_reserve_bytes books
 * them on both the tensor and the shared live counter, and ag_release_bytes undoes that booking.
 * Both checks also count the calling thread's temporary bytes, which belong to no tensor. The live
 * counter is shared between threads, while the temporary count, callback and context are per
 * thread.
 */
#include "stdlib/autograd/tensor_memory.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/allocation_cap.h"
#include "vm/jit_throw.h"
#include "vm/safepoint_hint.h"

namespace ZevoStd {

uint64_t ag_environment_limit(const char* variable, uint64_t default_value, uint64_t maximum) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return default_value;
    // strtoull sets errno on overflow but does not clear it on success, so a leftover error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    // The whole text must be digits up to its end: "512MB" stops at the M and gives the default.
    if (errno != 0 || end == text || *end != '\0') return default_value;
    if (value < 1 || value > maximum) return default_value;
    return value;
}

uint64_t ag_max_external_bytes() {
    static const uint64_t limit_mb = ag_environment_limit("ZEVO_TENSOR_MEMORY_LIMIT_MB", 512, 65536);
    return limit_mb << 20;
}

uint64_t ag_max_elements() {
    static const uint64_t limit = ag_environment_limit("ZEVO_TENSOR_MAX_ELEMENTS", 10000000, 1000000000);
    return limit;
}

uint64_t ag_max_attention_scores() {
    static const uint64_t limit = ag_environment_limit("ZEVO_ATTENTION_MAX_SCORES", 50000000, 5000000000ULL);
    return limit;
}

uint64_t& ag_temporary_bytes_storage() {
    thread_local uint64_t bytes = 0;
    return bytes;
}

AgGcCallback& ag_gc_callback_storage() {
    thread_local AgGcCallback callback = nullptr;
    return callback;
}

void*& ag_gc_callback_context_storage() {
    thread_local void* context = nullptr;
    return context;
}

namespace {

// live + temp + n <= limit, without overflow.
bool fits(uint64_t n, uint64_t limit, uint64_t live, uint64_t temp) {
    // Subtracting step by step avoids a sum that could wrap. With limit 100, live 70 and temp 20,
    // room is 30 and 10 remain, so n = 10 fits and 11 does not.
    if (live > limit) return false;
    uint64_t room = limit - live;
    if (room < temp) return false;
    return room - temp >= n;
}

}  // namespace

uint64_t ag_numel(std::string_view name, const std::vector<uint64_t>& shape, int32_t line) {
    if (shape.size() > 8) ag_fail(name, "(): tensor rank exceeds 8", line);
    const uint64_t limit = ag_max_elements();
    uint64_t p = 1;
    for (uint64_t d : shape) {
        if (d == 0) ag_fail(name, "(): tensor dimensions must be positive", line);
        // Dividing before multiplying keeps p within the limit, so it cannot overflow. With a
        // limit of 10000000, shape [4000, 3000] stops at the second dimension, because 10000000 /
        // 3000 = 3333 is below 4000.
        if (limit / d < p) {
            ag_fail(name, "(): tensor exceeds the " + std::to_string(limit) + " element safety limit", line);
        }
        p *= d;
    }
    return p;
}

void ag_reserve_bytes(GCTensor* tensor, uint64_t n, std::string_view name, int32_t line) {
    if (n == 0) return;
    const uint64_t limit = ag_max_external_bytes();
    const uint64_t temp = ag_temporary_bytes_storage();
    auto& live = tensor_external_bytes_storage();
    // Add first, test, roll back: concurrent charges never overshoot together.
    const uint64_t old = live.fetch_add(n);
    // old is the counter before this charge, so n is counted once.
    if (!fits(n, limit, old, temp)) {
        live.fetch_sub(n);
        ag_fail(name,
             "(): live tensor buffers exceed the configured " + std::to_string(limit >> 20) + " MiB safety limit",
             line);
    }
    tensor->charged_bytes += n;
    GC::raise_safepoint_hint();
}

void ag_release_bytes(GCTensor* tensor, uint64_t n) noexcept {
    if (n == 0) return;
    // The clamp keeps charged_bytes from wrapping below zero and takes from the shared counter no
    // more than this tensor still has booked there.
    const uint64_t amount = n < tensor->charged_bytes ? n : tensor->charged_bytes;
    tensor->charged_bytes -= amount;
    tensor_external_bytes_storage().fetch_sub(amount);
}

void ag_preflight_bytes(uint64_t n, std::string_view name, int32_t line) {
    GC::test_allocation(n);
    const uint64_t temp = ag_temporary_bytes_storage();
    uint64_t limit = ag_max_external_bytes();
    if (fits(n, limit, tensor_external_bytes_storage().load(), temp)) return;
    // Tensors destroyed by the callback lower the live counter in their destructors, so the second
    // test must load it again.
    if (AgGcCallback callback = ag_gc_callback_storage()) callback(ag_gc_callback_context_storage());
    limit = ag_max_external_bytes();
    if (fits(n, limit, tensor_external_bytes_storage().load(), temp)) return;
    std::string message(name);
    message += "(): allocation would exceed the configured ";
    message += std::to_string(limit >> 20);
    message += " MiB tensor memory limit";
    throw JitThrow(std::move(message), line);
}

}  // namespace ZevoStd
