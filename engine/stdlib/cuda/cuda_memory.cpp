// Device memory: typed buffers behind opaque handles, their range checks,
// and the copies between host and device.

#include <cstdio>
#include <cstdlib>
#include <new>

#include "stdlib/cuda/cuda_driver.h"

namespace ZevoStd {

namespace {

// The error text: the caller's label and the fixed part.
std::string labelled(std::string_view label, std::string_view text) {
    std::string message(label);
    message += text;
    return message;
}

}  // namespace

// Narrows an element count to the 32 bits that kernels index with. It accepts 1 to 4294967295; for
// 0 or a larger count it sets last_error_ and leaves count32 as it was. Allocations, transfers and
// device copies also pass through it where count32 itself goes unused, so one limit holds for them
// all.
bool ZevoCudaDriver::kernel_count_locked(uint64_t count, uint32_t& count32, std::string_view label) {
    if (count == 0) {
        last_error_ = labelled(label, " requires at least one element");
        return false;
    }
    if (count > UINT32_MAX) {
        last_error_ = labelled(label, " exceeds the uint32 CUDA kernel index limit");
        return false;
    }
    count32 = static_cast<uint32_t>(count);
    return true;
}

// Turns a handle and an element offset into a device address, once the handle is on record, the
// range fits and the storage type matches. The address is good only while the buffer stays
// allocated, so the caller must keep mutex_ held until it has used it. On failure address is not
// written.
bool ZevoCudaDriver::resolve_storage_range_locked(uint64_t handle, uint64_t offset, uint64_t count,
                                                  TensorStorage storage, CUdeviceptr& address,
                                                  std::string_view label) {
    // Zero stands for no handle, so it counts as not found without a lookup.
    const auto found = handle == 0 ? allocations_.end() : allocations_.find(handle);
    if (found == allocations_.end()) {
        last_error_ = labelled(label, " received an invalid or freed CUDA handle");
        return false;
    }
    const DeviceAllocation& record = found->second;
    if (count == 0) {
        last_error_ = labelled(label, " requires a non-zero transfer/operation size");
        return false;
    }
    // Subtracting, rather than adding offset and count, keeps a huge offset from wrapping past the
    // check. In a buffer of 10 elements, offset 8 with count 2 passes because 10 - 8 = 2, while
    // count 3 fails. The first half has to run first, or the subtraction itself would wrap.
    if (offset > record.count || record.count - offset < count) {
        last_error_ = labelled(label, " exceeds the CUDA allocation bounds");
        return false;
    }
    if (storage != record.storage) {
        last_error_ = labelled(label, " received a CUDA allocation with the wrong storage type");
        return false;
    }
    const uint64_t size = storage_size(storage);
    if (size == 0) {
        last_error_ = labelled(label, " found an invalid CUDA storage type");
        return false;
    }
    // In bounds of a recorded buffer, whose byte size was checked when it
    // was made, so the product cannot wrap.
    address = record.address + offset * size;
    return true;
}

// Checks the request, allocates device memory, records it and only then hands out the handle. The
// handle must come in as 0 and is written last, so a failure after that check leaves it 0 and
// last_error_ set. The caller holds mutex_.
bool ZevoCudaDriver::allocate_storage_locked(uint64_t count, TensorStorage storage, uint64_t& handle,
                                             std::string_view label) {
    if (!prepare_locked()) return false;
    // The old value may be the caller's one key to a live buffer; overwriting it would leave that
    // buffer with no way to be freed.
    if (handle != 0) {
        last_error_ = labelled(label, " refuses to overwrite a non-zero CUDA handle");
        return false;
    }
    uint32_t count32 = 0;
    if (!kernel_count_locked(count, count32, label)) return false;
    const uint64_t size = storage_size(storage);
    if (size == 0) {
        last_error_ = labelled(label, " received an invalid CUDA storage type");
        return false;
    }
    if (count > UINT64_MAX / size) {
        last_error_ = labelled(label, " byte size overflow");
        return false;
    }
    const uint64_t bytes = count * size;
    const uint64_t live = stats_.allocated_bytes;
    // A total of 0 switches this check off. Otherwise the live bytes are compared first so that
    // the subtraction cannot wrap: with 100 bytes in total and 70 live, a request for 40 fails
    // because 30 < 40.
    if (total_memory_ != 0 && (live > total_memory_ || total_memory_ - live < bytes)) {
        last_error_ = labelled(label, " exceeds the CUDA device total-memory preflight limit");
        return false;
    }
    CUdeviceptr address = 0;
    if (!require(api_.cuMemAlloc_v2(&address, bytes), "cuMemAlloc(typed storage)")) return false;
    const uint64_t issued = next_handle_;
    // A buffer recorded under 0 could not be found again, since lookups treat 0 as missing. The
    // device memory is already allocated here, so it must be given back before returning.
    if (issued == 0) {
        api_.cuMemFree_v2(address);
        last_error_ = "CUDA opaque handle space is exhausted";
        return false;
    }
    // Until the record exists nothing else holds the address, so a failed insert has to release
    // the memory or it would leak. The counter moves on after the insert, which means a failed
    // attempt uses up no handle.
    try {
        allocations_.emplace(issued, DeviceAllocation{address, count, storage});
    } catch (const std::bad_alloc&) {
        api_.cuMemFree_v2(address);
        last_error_ = "host allocation failed while recording a CUDA buffer";
        return false;
    }
    ++next_handle_;  // wraps to 0 after the last handle, which then refuses
    stats_.allocated(bytes);
    handle = issued;
    return true;
}

void ZevoCudaDriver::free_device(uint64_t& handle) {
    std::lock_guard lock(mutex_);
    free_device_locked(handle);
}

// Frees the buffer and sets the caller's handle to 0. It returns nothing, so a failure shows only
// in last_error_ and in a handle that keeps its value. Other copies of the handle are not reset,
// but they fail the lookup once the record is erased.
void ZevoCudaDriver::free_device_locked(uint64_t& handle) {
    // After process exit's teardown every buffer is already gone.
    if (shut_down_) return;
    if (!prepare_locked()) return;
    const auto found = handle == 0 ? allocations_.end() : allocations_.find(handle);
    if (found == allocations_.end()) {
        last_error_ = "free_device received an invalid or already-freed CUDA handle";
        return;
    }
    const DeviceAllocation record = found->second;
    const uint64_t size = storage_size(record.storage);
    if (size == 0 || record.count > UINT64_MAX / size) {
        last_error_ = "free_device found invalid CUDA allocation metadata";
        return;
    }
    // The device free comes before any bookkeeping. If it fails, the record, the byte count and
    // the handle all stay in place and still describe the buffer.
    if (!require(api_.cuMemFree_v2(record.address), "cuMemFree(free_device)")) return;
    stats_.subtract(stats_.allocated_bytes, record.count * size);
    stats_.increment(stats_.free_calls);
    allocations_.erase(found);
    handle = 0;
}

// Copies count elements between two recorded buffers of the same storage type, with both offsets
// counted in elements. The lock is held from the lookups through the copy, so neither buffer can
// be freed through this driver in between.
bool ZevoCudaDriver::copy_storage(uint64_t source, uint64_t source_offset, uint64_t destination,
                                  uint64_t destination_offset, uint64_t count) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    uint32_t count32 = 0;
    if (!kernel_count_locked(count, count32, "copy_storage")) return false;
    const auto from = source == 0 ? allocations_.end() : allocations_.find(source);
    const auto to = destination == 0 ? allocations_.end() : allocations_.find(destination);
    if (from == allocations_.end() || to == allocations_.end()) {
        last_error_ = "copy_storage received an invalid or freed CUDA handle";
        return false;
    }
    // The type comes from the source record, as the caller passes none. It is then used to check
    // both ranges, which is why the destination has to match it first.
    const TensorStorage storage = from->second.storage;
    if (storage != to->second.storage) {
        last_error_ = "copy_storage rejects different source and destination storage types";
        return false;
    }
    CUdeviceptr source_address = 0;
    CUdeviceptr destination_address = 0;
    if (!resolve_storage_range_locked(source, source_offset, count, storage, source_address,
                                      "copy_storage(source)") ||
        !resolve_storage_range_locked(destination, destination_offset, count, storage, destination_address,
                                      "copy_storage(destination)")) {
        return false;
    }
    // Identical ranges count as done, with no copy made and no bytes added to the statistics. The
    // sums below cannot wrap, as both ranges already lie within the buffer. With count 4 and
    // source offset 0, destination offset 3 overlaps (0 < 7 and 3 < 4), while offset 4 is allowed.
    if (source == destination) {
        if (source_offset == destination_offset) return true;
        if (source_offset < destination_offset + count && destination_offset < source_offset + count) {
            last_error_ = "copy_storage rejects overlapping ranges in the same CUDA allocation";
            return false;
        }
    }
    const uint64_t size = storage_size(storage);
    if (size == 0 || count > UINT64_MAX / size) {
        last_error_ = "copy_storage found invalid CUDA allocation metadata";
        return false;
    }
    const uint64_t bytes = count * size;
    if (!require(api_.cuMemcpyDtoD_v2(destination_address, source_address, bytes), "cuMemcpyDtoD(copy_storage)")) {
        return false;
    }
    stats_.add(stats_.d2d_bytes, bytes);
    return true;
}

// Joins the two checks that every host transfer here needs. The count test runs first, so a zero
// count is reported as a missing element and not as an empty range.
bool ZevoCudaDriver::transfer_range_locked(uint64_t handle, uint64_t offset, uint64_t count, TensorStorage storage,
                                           CUdeviceptr& address, std::string_view label) {
    uint32_t count32 = 0;
    return kernel_count_locked(count, count32, label) &&
           resolve_storage_range_locked(handle, offset, count, storage, address, label);
}

// Shared body of the typed uploads, which take mutex_ and name the storage type. The name serves
// both as the label for range errors and as part of the text for a failed copy.
bool ZevoCudaDriver::upload_locked(uint64_t handle, uint64_t offset, const void* source, uint64_t count,
                                   TensorStorage storage, std::string_view name) {
    if (!prepare_locked()) return false;
    if (!source) {
        last_error_ = labelled(name, " received a null host source");
        return false;
    }
    CUdeviceptr address = 0;
    if (!transfer_range_locked(handle, offset, count, storage, address, name)) return false;
    // The range check has limited count to 4294967295, so even at 4 bytes an element the product
    // is 17179869180 and fits easily in 64 bits.
    const uint64_t bytes = count * storage_size(storage);
    if (!require(api_.cuMemcpyHtoD_v2(address, source, bytes), "cuMemcpyHtoD(" + std::string(name) + ")")) {
        return false;
    }
    stats_.add(stats_.h2d_bytes, bytes);
    return true;
}

// Copies without checking anything itself. The address and byte size must come from a range
// resolved under the same hold of mutex_, and destination must have room for all the bytes.
bool ZevoCudaDriver::download_locked(void* destination, CUdeviceptr address, uint64_t bytes, std::string_view name) {
    if (!require(api_.cuMemcpyDtoH_v2(destination, address, bytes), "cuMemcpyDtoH(" + std::string(name) + ")")) {
        return false;
    }
    stats_.add(stats_.d2h_bytes, bytes);
    return true;
}

bool ZevoCudaDriver::upload_f32(uint64_t handle, uint64_t offset, const float* source, uint64_t count) {
    std::lock_guard lock(mutex_);
    return upload_locked(handle, offset, source, count, TensorStorage::float32, "upload_f32");
}

bool ZevoCudaDriver::upload_u32(uint64_t handle, uint64_t offset, const uint32_t* source, uint64_t count) {
    std::lock_guard lock(mutex_);
    return upload_locked(handle, offset, source, count, TensorStorage::uint32, "upload_u32");
}

// Takes no offset: the write starts at element 0. Both 16-bit formats arrive as raw uint16_t bits,
// so the caller has to name the format, and it must match the one the buffer was allocated with.
bool ZevoCudaDriver::upload_u16(uint64_t handle, TensorStorage storage, const uint16_t* source, uint64_t count) {
    std::lock_guard lock(mutex_);
    if (storage != TensorStorage::float16 && storage != TensorStorage::bfloat16) {
        last_error_ = "upload_u16 requires float16 or bfloat16 storage";
        return false;
    }
    return upload_locked(handle, 0, source, count, storage, "upload_u16");
}

// The range is resolved before out is touched, so a bad handle or range leaves the vector alone.
// After that out is resized to count zeros, and a failed copy does not restore its old contents.
bool ZevoCudaDriver::download_f32(uint64_t handle, std::vector<float>& out, uint64_t count, uint64_t offset) {
    std::lock_guard lock(mutex_);
    CUdeviceptr address = 0;
    if (!prepare_locked() ||
        !transfer_range_locked(handle, offset, count, TensorStorage::float32, address, "download_f32")) {
        return false;
    }
    try {
        out.assign(count, 0.0f);
    } catch (const std::bad_alloc&) {
        last_error_ = "host allocation failed while preparing download_f32";
        return false;
    }
    return download_locked(out.data(), address, count * 4, "download_f32");
}

// Writes into memory the caller owns, which must hold count floats. The offset comes before the
// pointer here but last in the vector overload, so take care with the argument order.
bool ZevoCudaDriver::download_f32(uint64_t handle, uint64_t offset, float* destination, uint64_t count) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    if (!destination) {
        last_error_ = "download_f32 received a null host destination";
        return false;
    }
    CUdeviceptr address = 0;
    if (!transfer_range_locked(handle, offset, count, TensorStorage::float32, address, "download_f32")) return false;
    return download_locked(destination, address, count * 4, "download_f32");
}

// As with the float overload, out changes only after the storage type and range have been
// accepted. The elements are the raw 16-bit patterns, with no conversion to float.
bool ZevoCudaDriver::download_u16(uint64_t handle, TensorStorage storage, std::vector<uint16_t>& out, uint64_t count,
                                  uint64_t offset) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    if (storage != TensorStorage::float16 && storage != TensorStorage::bfloat16) {
        last_error_ = "download_u16 requires float16 or bfloat16 storage";
        return false;
    }
    CUdeviceptr address = 0;
    if (!transfer_range_locked(handle, offset, count, storage, address, "download_u16")) return false;
    try {
        out.assign(count, 0);
    } catch (const std::bad_alloc&) {
        last_error_ = "host allocation failed while preparing download_u16";
        return false;
    }
    return download_locked(out.data(), address, count * 2, "download_u16");
}

}  // namespace ZevoStd

// Returns the buffer to the driver when its owner goes away; a handle of 0 means there is nothing
// to free. Since free_device takes the driver mutex, the last reference must not be dropped inside
// a block that holds it.
AgCudaAllocation::~AgCudaAllocation() {
    if (handle == 0) return;
    ZevoStd::ZevoCudaDriver& driver = ZevoStd::ZevoCudaDriver::instance();
    if (driver.mutex().held_by_caller()) {
        // Locking again would hang this thread for good; stop loudly instead.
        std::fputs("AgCudaAllocation released while its thread holds the CUDA driver mutex\n", stderr);
        std::abort();
    }
    driver.free_device(handle);
}
