/*
 * Moves tensor elements between host bytes and typed device buffers and records which side is
 * current. A tensor is mirror_valid when both sides agree and device_only when the device alone
 * has the current values: an upload leaves the first state, a new device tensor starts in the
 * second, and materializing the host copy turns the second into the first. The operand checks hold
 * that state, the dtype, the count and the device against the allocation record. Driver locks are
 * kept to short scopes that end before an error is raised, because the error path goes back to the
 * driver for its text.
 */
#include "stdlib/cuda/cuda_tensors.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "vm/gc.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// Begins with "(): " because the operation's name is put directly in front of it.
constexpr std::string_view kResidentDtypes = "(): resident CUDA storage supports float32, float16, or bfloat16";

// The dtype-to-storage arithmetic below holds for these three dtypes, so this test guards the
// casts.
bool resident_dtype(TensorDType dtype) noexcept {
    return dtype == TensorDType::float32 || dtype == TensorDType::float16 || dtype == TensorDType::bfloat16;
}

std::string_view allocation_label(TensorStorage storage) noexcept {
    switch (storage) {
        case TensorStorage::float32: return "allocate_f32";
        case TensorStorage::float16: return "allocate_f16";
        case TensorStorage::bfloat16: return "allocate_bfloat16";
        case TensorStorage::uint32: return "allocate_u32";
    }
    // Reached by a storage value that no case names; ag_cuda_allocate_kind takes the empty label
    // as a refusal.
    return "";
}

// Takes the mutex itself, so it is for callers that do not hold it; code already under the lock
// reads selected_device_locked directly.
int32_t selected_device(ZevoCudaDriver& driver) {
    std::lock_guard lock(driver.mutex());
    return driver.selected_device_locked();
}

// Whether every packed element is finite: float32 words, or the exponent
// fields of float16 and bfloat16 patterns.
bool all_finite(const void* data, uint64_t count, TensorDType dtype) noexcept {
    if (dtype == TensorDType::float32) {
        const float* f = static_cast<const float*>(data);
        for (uint64_t i = 0; i < count; ++i) {
            if (!std::isfinite(f[i])) return false;
        }
        return true;
    }
    // Whatever is not float32 is read as 16-bit words, so a wider dtype must not get here.
    const uint16_t* h = static_cast<const uint16_t*>(data);
    // An exponent field with every bit set means infinity or NaN. Float16 1.0 is 0x3C00, and
    // masked with 0x7C00 it stays 0x3C00, so it passes; infinity is 0x7C00 itself and is caught.
    const uint16_t exponent = dtype == TensorDType::float16 ? 0x7C00 : 0x7F80;
    for (uint64_t i = 0; i < count; ++i) {
        if ((h[i] & exponent) == exponent) return false;
    }
    return true;
}

}  // namespace

void ag_cuda_fail(std::string_view name, int32_t line) {
    std::string message(name);
    message += "(): CUDA backend failed: ";
    message += ZevoCudaDriver::instance().error();
    throw JitThrow(std::move(message), line);
}

void ag_cuda_require_driver(std::string_view name, int32_t line) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    bool available;
    {
        // The inner scope drops the lock before ag_cuda_fail asks the driver for its error text.
        std::lock_guard lock(driver.mutex());
        available = driver.initialize_locked();
    }
    if (!available) ag_cuda_fail(name, line);
}

// Reads through tensor without a null test, so a caller that may hold null tests first, as
// ag_cuda_require_tensor does.
bool ag_tensor_is_resident(const GCTensor* tensor) noexcept {
    return tensor->device_data != nullptr && tensor->device_data->handle != 0;
}

AgCudaAllocationRef ag_cuda_allocate_kind(std::string_view name, uint64_t count, TensorStorage storage,
                                          int32_t line) {
    const std::string_view label = allocation_label(storage);
    if (label.empty()) ag_cuda_fail(name, line);
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    uint64_t handle = 0;
    int32_t device = 0;
    {
        std::lock_guard lock(driver.mutex());
        if (!driver.allocate_storage_locked(count, storage, handle, label)) {
            // The failure text is read after the lock is released.
            handle = 0;
        }
        // Read under the lock that covered the allocation, so the record names the device selected
        // at that moment.
        device = driver.selected_device_locked();
    }
    if (handle == 0) ag_cuda_fail(name, line);
    // Until the record holds the handle nothing owns it; if make_shared throws, the buffer is
    // freed here instead of leaking on the device.
    try {
        auto record = std::make_shared<AgCudaAllocation>();
        record->handle = handle;
        record->count = count;
        record->device = device;
        record->storage = storage;
        return record;
    } catch (...) {
        driver.free_device(handle);
        throw;
    }
}

TensorStorage ag_cuda_storage_for_dtype(std::string_view name, TensorDType dtype, int32_t line) {
    if (!resident_dtype(dtype)) ag_fail(name, kResidentDtypes, line);
    // The dtypes are numbered one above their storage kinds: float32 is 1 and gives storage 0,
    // bfloat16 is 3 and gives 2.
    return static_cast<TensorStorage>(static_cast<uint32_t>(dtype) - 1);
}

// Compares the metadata before it touches the driver, so a broken record is reported without
// starting it. It locks the driver's mutex on the way, so call it before taking that lock.
void ag_cuda_require_tensor(std::string_view name, const GCTensor* tensor, int32_t line) {
    if (!tensor || !ag_tensor_is_resident(tensor)) {
        ag_fail(name, "(): mixed CPU/CUDA operands are not supported; use to() explicitly", line);
    }
    const TensorBuffer& host = tensor->host;
    const AgCudaAllocation& allocation = *tensor->device_data;
    if (!resident_dtype(host.dtype)) ag_fail(name, kResidentDtypes, line);
    if (static_cast<uint32_t>(host.dtype) != static_cast<uint32_t>(allocation.storage) + 1) {
        ag_fail(name, "(): corrupted CUDA allocation dtype metadata", line);
    }
    if (host.count != allocation.count) ag_fail(name, "(): corrupted CUDA allocation size", line);
    const uint64_t full = host.count * tensor_dtype_size(host.dtype);
    // Two states are legal. Six float16 elements make full 12: mirror_valid needs exactly 12 host
    // bytes marked valid, while device_only needs the valid mark off and takes either no bytes or
    // 12 stale ones.
    const bool coherent =
        (tensor->coherence == mirror_valid && host.host_valid && host.bytes.size() == full) ||
        (tensor->coherence == device_only && !host.host_valid && (host.bytes.empty() || host.bytes.size() == full));
    if (!coherent) ag_fail(name, "(): corrupted CUDA tensor coherence state", line);
    ag_cuda_require_driver(name, line);
    if (allocation.device != selected_device(ZevoCudaDriver::instance())) {
        ag_fail(name, "(): CUDA allocation belongs to a different active device", line);
    }
}

void ag_cuda_require_float32(std::string_view name, const GCTensor* tensor, int32_t line) {
    if (tensor->host.dtype != TensorDType::float32) ag_fail(name, "(): this CUDA kernel requires float32 storage", line);
}

void ag_cuda_require_same_device(std::string_view name, const GCTensor* a, const GCTensor* b, int32_t line) {
    ag_cuda_require_tensor(name, a, line);
    ag_cuda_require_tensor(name, b, line);
    // Each call above matched its tensor with the selected device, so this differs only if the
    // selection changed between them.
    if (a->device_data->device != b->device_data->device) {
        ag_fail(name, "(): CUDA operands are on different devices", line);
    }
}

// The tensor's own dtype plays no part: a float16 tensor of 8 elements still needs a buffer of 8
// float32 elements here.
void ag_cuda_require_f32_allocation(std::string_view name, const GCTensor* tensor,
                                    const AgCudaAllocationRef& allocation, std::string_view buffer_name,
                                    int32_t line) {
    if (!allocation || allocation->handle == 0 || allocation->count != tensor->host.count || !tensor->device_data ||
        allocation->device != tensor->device_data->device || allocation->storage != TensorStorage::float32) {
        ag_fail(name, std::string("(): corrupted CUDA ").append(buffer_name), line);
    }
}

void ag_cuda_upload(GCTensor* tensor, std::string_view name, int32_t line) {
    TensorBuffer& host = tensor->host;
    if (!resident_dtype(host.dtype)) ag_fail(name, kResidentDtypes, line);
    if (!host.host_valid) ag_fail(name, "(): cannot upload a stale host mirror", line);
    if (ag_tensor_is_resident(tensor)) {
        // Since host_valid holds at this point, the check passes only for mirror_valid, and no
        // bytes are copied again.
        ag_cuda_require_tensor(name, tensor, line);
        return;
    }
    ag_cuda_require_driver(name, line);
    const uint64_t n = host.count * tensor_dtype_size(host.dtype);
    // The staging copy stands beside the tensor's own bytes, so its size is counted before it is
    // made: 1000 bfloat16 elements count 2000.
    ag_preflight_bytes(n, name, line);
    AgTemporaryBytes staging_bytes(n);
    const TensorStorage storage = ag_cuda_storage_for_dtype(name, host.dtype, line);
    AgCudaAllocationRef allocation = ag_cuda_allocate_kind(name, host.count, storage, line);
    std::vector<uint8_t> staging(host.bytes);
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    // Both 16-bit dtypes travel as uint16_t patterns, so upload_u16 is also told the storage kind.
    const bool copied =
        storage == TensorStorage::float32
            ? driver.upload_f32(allocation->handle, 0, reinterpret_cast<const float*>(staging.data()), host.count)
            : driver.upload_u16(allocation->handle, storage, reinterpret_cast<const uint16_t*>(staging.data()),
                                host.count);
    if (!copied) {
        allocation.reset();
        ag_cuda_fail(name, line);
    }
    // The tensor changes only after the copy succeeded; a failed upload leaves it on the host as
    // it was.
    tensor->device_data = std::move(allocation);
    tensor->coherence = mirror_valid;
}

Value ag_make_cuda_tensor(std::string_view name, std::vector<uint64_t>&& shape, bool requires_grad, TensorOp op,
                          std::vector<GCTensor*>&& parents, int32_t line, TensorDType dtype) {
    const uint64_t count = ag_numel(name, shape, line);
    const uint64_t size = tensor_dtype_size(dtype);
    // Dividing keeps the test itself from wrapping, and the size test keeps it from dividing by
    // zero.
    if (size != 0 && count > UINT64_MAX / size) ag_fail(name, "(): CUDA tensor size overflows", line);
    if (!resident_dtype(dtype)) ag_fail(name, kResidentDtypes, line);
    // The object first, then the device buffer: the heap mutex is never
    // held while the driver's is taken.
    GCTensor* t = GC::allocate<GCTensor>();
    // Nothing else refers to t yet, so the root keeps a collection from taking it while the graph
    // and the buffer are set up.
    GCNativeRoot root(t);
    t->host.init_device_metadata(count, dtype);
    t->shape = std::move(shape);
    t->requires_grad = requires_grad;
    ag_record_graph(t, requires_grad, op, std::move(parents));
    t->device_data = ag_cuda_allocate_kind(name, count, static_cast<TensorStorage>(static_cast<uint32_t>(dtype) - 1),
                                           line);
    // Set once a buffer backs it; device_only without one is the state ag_cuda_materialize_host
    // reports as lost.
    t->coherence = device_only;
    return Value::object(t);
}

void ag_cuda_materialize_host(GCTensor* tensor, std::string_view name, int32_t line) {
    const bool resident = ag_tensor_is_resident(tensor);
    TensorBuffer& host = tensor->host;
    if (tensor->coherence == device_only && !resident) {
        ag_fail(name, "(): tensor lost its authoritative CUDA allocation", line);
    }
    if (tensor->coherence == mirror_valid &&
        (!host.host_valid || host.bytes.size() != host.count * tensor_dtype_size(host.dtype))) {
        ag_fail(name, "(): corrupted tensor coherence state", line);
    }
    if (!resident) return;
    ag_cuda_require_tensor(name, tensor, line);
    if (tensor->coherence != device_only) return;
    const uint64_t count = host.count;
    const TensorDType dtype = host.dtype;
    const uint64_t size = tensor_dtype_size(dtype);
    if (count > UINT64_MAX / size) ag_fail(name, "(): host materialization size overflows", line);
    const uint64_t e = count * size;
    if (!host.bytes.empty() && host.bytes.size() != e) ag_fail(name, "(): corrupted CUDA host mirror size", line);
    // Empty host bytes mean the mirror is new memory, to be charged to the tensor; a stale mirror
    // of full size is already there and is not charged again.
    const bool charge_mirror = host.bytes.empty();
    uint64_t working = e;
    if (charge_mirror) {
        ag_preflight_bytes(e, name, line);
        ag_reserve_bytes(tensor, e, name, line);
    } else {
        if (e > UINT64_MAX / 2) ag_fail(name, "(): host materialization size overflows", line);
        // The downloaded vector and fresh both stand beside the stale mirror. For 1000 float32
        // elements that is 8000 bytes here; in the other branch 4000 are charged to the tensor and
        // 4000 held as working memory.
        working = 2 * e;
    }
    try {
        ag_preflight_bytes(working, name, line);
        AgTemporaryBytes held(working);
        ZevoCudaDriver& driver = ZevoCudaDriver::instance();
        const AgCudaAllocation& allocation = *tensor->device_data;
        TensorBuffer fresh;
        if (dtype == TensorDType::float32) {
            std::vector<float> values;
            if (!driver.download_f32(allocation.handle, values, count, 0)) ag_cuda_fail(name, line);
            if (!all_finite(values.data(), count, dtype)) {
                ag_fail(name, "(): CUDA tensor contains a non-finite value", line);
            }
            fresh.assign_packed(values.data(), count, dtype);
        } else {
            std::vector<uint16_t> patterns;
            if (!driver.download_u16(allocation.handle, allocation.storage, patterns, count, 0)) {
                ag_cuda_fail(name, line);
            }
            if (!all_finite(patterns.data(), count, dtype)) {
                ag_fail(name, "(): CUDA tensor contains a non-finite value", line);
            }
            fresh.assign_packed(patterns.data(), count, dtype);
        }
        // The tensor is first changed here, after download, finiteness check and packing, so an
        // earlier throw leaves it device_only. The previous bytes go away with fresh.
        std::swap(host, fresh);
        tensor->coherence = mirror_valid;
    } catch (...) {
        // Gives back only what this call reserved.
        if (charge_mirror) ag_release_bytes(tensor, e);
        throw;
    }
}

void ag_cuda_copy_all(std::string_view name, const AgCudaAllocation& source, const AgCudaAllocation& destination,
                      int32_t line) {
    if (source.count != destination.count) ag_fail(name, "(): CUDA copy requires equal allocation sizes", line);
    if (source.storage != destination.storage) {
        ag_fail(name, "(): CUDA copy requires identical storage types", line);
    }
    // Offsets and length count elements, not bytes, which is why the storage kinds must match
    // first.
    if (!ZevoCudaDriver::instance().copy_storage(source.handle, 0, destination.handle, 0, source.count)) {
        ag_cuda_fail(name, line);
    }
}

}  // namespace ZevoStd
