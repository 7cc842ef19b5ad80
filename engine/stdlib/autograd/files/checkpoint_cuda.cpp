/*
 * Moves tensor values and optimizer state between GPU buffers and checkpoint records. For a save,
 * validation derives the state flags from the buffers present and adds the payload size to the
 * total. Reservation and staging then rely on the flags stored in the record, so these must be set
 * before either runs. Reservation charges the host memory, and staging downloads and checks the
 * data that the writer later reads. A restore goes the other way, from doubles into a new float32
 * buffer.
 */
#include "stdlib/autograd/files/checkpoint_cuda.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/files/checkpoint_guards.h"
#include "stdlib/autograd/files/checkpoint_scan.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr const char* kSave = "autograd_save_checkpoint";

bool low_precision(TensorDType d) { return d == TensorDType::float16 || d == TensorDType::bfloat16; }

bool trainable_leaf(const GCTensor* t) { return t->op == TensorOp::leaf && t->requires_grad; }

void download_floats(const AgCudaAllocationRef& buffer, std::vector<float>& out, uint64_t n, int32_t line) {
    if (!ZevoCudaDriver::instance().download_f32(buffer->handle, out, n, 0)) ag_cuda_fail(kSave, line);
}

// Above the largest finite float32 (infinities and NaN included).
void require_finite(const std::vector<float>& v, int32_t line) {
    for (const float x : v) {
        // The test is a negated <= because every comparison with NaN is false; x > max would let
        // NaN pass.
        if (!(std::fabs(x) <= std::numeric_limits<float>::max())) {
            ag_fail(kSave, "(): CUDA tensor or optimizer state must be finite", line);
        }
    }
}

}  // namespace

void checkpoint_require_cuda_f32_state(std::string_view name, const GCTensor* tensor,
                                       const AgCudaAllocationRef& buffer, std::string_view buffer_name,
                                       int32_t line) {
    if (buffer) ag_cuda_require_f32_allocation(name, tensor, buffer, buffer_name, line);
}

uint8_t checkpoint_validate_cuda_tensor_for_save(std::string_view name, const GCTensor* t, bool optimizer,
                                                 uint64_t& total, int32_t line) {
    const uint64_t n = checkpoint_tensor_numel(name, t, line);
    ag_cuda_require_tensor(name, t, line);
    uint8_t flags = 0;
    if (optimizer) {
        // For a staged record the writer takes optimizer arrays from the downloaded copies alone,
        // so state in these host vectors would not reach the file.
        if (!t->adam_m.empty() || !t->adam_v.empty() || !t->velocity.empty()) {
            ag_fail(name, "(): CUDA tensor has legacy CPU optimizer state", line);
        }
        checkpoint_require_cuda_f32_state(name, t, t->device_master, "master-weight buffer", line);
        checkpoint_require_cuda_f32_state(name, t, t->device_adam_m, "first-moment buffer", line);
        checkpoint_require_cuda_f32_state(name, t, t->device_adam_v, "second-moment buffer", line);
        checkpoint_require_cuda_f32_state(name, t, t->device_velocity, "SGD velocity buffer", line);
        const bool adam = t->device_adam_m != nullptr;
        // The two moments exist together or not at all; from here on adam stands for both.
        if (adam != (t->device_adam_v != nullptr)) ag_fail(name, "(): corrupted CUDA Adam moment buffers", line);
        const auto bad = [](double p) { return !std::isfinite(p) || p < 0 || p > 1; };
        // With moments, at least one step must have been counted and both powers must lie in 0 to
        // 1. Without them the counters must have their starting values, because the file stores
        // them only under the Adam flag and other values would be lost.
        const bool metadata_ok = adam ? t->adam_step != 0 && !bad(t->beta1_power) && !bad(t->beta2_power)
                                      : t->adam_step == 0 && t->beta1_power == 1.0 && t->beta2_power == 1.0;
        if (!metadata_ok) ag_fail(name, "(): invalid CUDA Adam optimizer metadata", line);
        const TensorDType dtype = t->host.dtype;
        const bool master = t->device_master != nullptr;
        if (master && dtype == TensorDType::float32) {
            ag_fail(name, "(): float32 CUDA tensor must not have master weights", line);
        }
        const bool velocity = t->device_velocity != nullptr;
        if (master || adam || velocity) {
            if (!trainable_leaf(t)) ag_fail(name, "(): CUDA optimizer state requires a trainable leaf tensor", line);
            if (!master && low_precision(dtype)) {
                ag_fail(name, "(): low-precision CUDA optimizer state requires f32 master weights", line);
            }
            // The marker is set only along with some state. A resident tensor without state keeps
            // flags 0, as does any tensor when optimizer is false, even if it has state buffers.
            flags = kCkptCudaMarker | (adam ? kCkptAdam : 0) | (velocity ? kCkptSgd : 0) | (master ? kCkptMaster : 0);
        }
    }
    uint64_t bytes = 0;
    // The file holds float64 whatever the tensor's dtype. 1000 elements with Adam and master
    // weights take 1 + 2 + 1 = 4 arrays, or 32000 bytes. There are at most 5 arrays, so only the
    // product with n can overflow.
    if (__builtin_mul_overflow(n, 8 * checkpoint_record_arrays(flags), &bytes)) {
        ag_fail(name, "(): checkpoint size overflow", line);
    }
    checkpoint_checked_add(total, bytes, ag_max_external_bytes(), name, line);
    return flags;
}

uint64_t checkpoint_cuda_reservation_bytes(uint64_t n, uint8_t flags, int32_t line) {
    if (n == 0) return 0;
    uint64_t bytes = 0;
    // The first test must come first: 2^61 - 1 is the largest n for which n * 8 fits in 64 bits,
    // and the second operand computes that product. The charge is 8 bytes per element and array,
    // though staged state vectors hold 4-byte floats.
    if (n > (uint64_t{1} << 61) - 1 || __builtin_mul_overflow(n * 8, checkpoint_record_arrays(flags), &bytes)) {
        ag_fail(kSave, "(): checkpoint size overflow", line);
    }
    return bytes;
}

void checkpoint_reserve_cuda_record(CheckpointSaveTensor& record, int32_t line) {
    const uint64_t amount = checkpoint_cuda_reservation_bytes(record.tensor->host.count, record.state_flags, line);
    // Whatever can fail comes before the counter is touched, so a throw leaves both the counter
    // and the record's earlier reservation as they were.
    ag_preflight_bytes(amount, kSave, line);
    auto held = std::make_unique<uint64_t>(amount);  // the only step that can throw
    uint64_t& temporary = ag_temporary_bytes_storage();
    temporary += amount;
    // Replacing a reservation of 800 bytes by one of 1200 moves the counter by 1200 - 800 = 400.
    // The stored amount must equal the amount added, since give_back subtracts exactly that.
    if (record.reservation) temporary -= *record.reservation;
    record.reservation = std::move(held);
}

void checkpoint_stage_cuda_tensor(CheckpointSaveTensor& record, int32_t line) {
    const GCTensor* t = record.tensor;
    const uint64_t n = t->host.count;
    const TensorDType dtype = t->host.dtype;
    // The tensor must be resident, as device_data is dereferenced here.
    const AgCudaAllocation& data = *t->device_data;
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    // The 16-bit words are stored unconverted, which lets the master-weight check below compare
    // bytes. Finiteness is tested afterwards on the decoded elements.
    if (low_precision(dtype)) {
        std::vector<uint16_t> words;
        if (!driver.download_u16(data.handle, data.storage, words, n, 0)) ag_cuda_fail(kSave, line);
        record.staged_values.assign_packed(words.data(), n, dtype);
        for (uint64_t i = 0; i < n; ++i) {
            if (!std::isfinite(record.staged_values[i])) ag_fail(kSave, "(): CUDA tensor data must be finite", line);
        }
    } else {
        std::vector<float> floats;
        download_floats(t->device_data, floats, n, line);
        require_finite(floats, line);
        record.staged_values.assign_packed(floats.data(), n, dtype);
    }
    const uint8_t flags = record.state_flags;
    if ((flags & kCkptMaster) && t->device_master) {
        download_floats(t->device_master, record.master_weights, n, line);
        require_finite(record.master_weights, line);
        // Master weights rounded to the tensor's dtype must reproduce the visible values bit for
        // bit. For float16, a master weight of 1.0001 rounds to 1.0, so the visible element must
        // be 1.0. The range check runs before the rounding, and the size comparison keeps memcmp
        // within both buffers.
        const std::vector<double> widened(record.master_weights.begin(), record.master_weights.end());
        ag_validate_dtype_values(kSave, widened, dtype, line);
        TensorBuffer rounded;
        rounded.assign(widened, dtype);
        const std::vector<uint8_t>& visible = record.staged_values.bytes;
        if (rounded.bytes.size() != visible.size() ||
            std::memcmp(rounded.bytes.data(), visible.data(), visible.size()) != 0) {
            ag_fail(kSave, "(): CUDA master weights do not match visible storage", line);
        }
    }
    if (flags & kCkptAdam) {
        if (t->device_adam_m) {
            download_floats(t->device_adam_m, record.adam_m, n, line);
            require_finite(record.adam_m, line);
        }
        if (t->device_adam_v) {
            download_floats(t->device_adam_v, record.adam_v, n, line);
            for (const float x : record.adam_v) {
                // The second moment averages squared gradients, so a negative value cannot be
                // valid. Negative zero passes, since it is not less than 0.
                if (!std::isfinite(x) || x < 0) {
                    ag_fail(kSave, "(): CUDA Adam variance must be finite and non-negative", line);
                }
            }
        }
    }
    if ((flags & kCkptSgd) && t->device_velocity) {
        download_floats(t->device_velocity, record.sgd_velocity, n, line);
        require_finite(record.sgd_velocity, line);
    }
    // Set last, after the downloads and checks have passed, because the writer takes it as the
    // sign to read the staged copies instead of the host tensor.
    record.staged = true;
}

AgCudaAllocationRef checkpoint_upload_cuda_f32(std::string_view name, const std::vector<double>& values,
                                               bool non_negative, int32_t line, std::vector<float>* copy) {
    std::vector<float> floats = checkpoint_pack_cuda_f32(name, values, non_negative, line, false);
    AgCudaAllocationRef buffer = ag_cuda_allocate_kind(name, floats.size(), TensorStorage::float32, line);
    if (!ZevoCudaDriver::instance().upload_f32(buffer->handle, 0, floats.data(), floats.size())) {
        // The device buffer is let go before the error is raised.
        buffer.reset();
        ag_cuda_fail(name, line);
    }
    // The vector can be given away only now, because the upload reads from it.
    if (copy) *copy = std::move(floats);
    return buffer;
}

}  // namespace ZevoStd
