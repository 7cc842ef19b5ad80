// The script builtins that expose the CUDA backend: availability, a
// description of the device and the backend, and the statistics block.

#include <mutex>
#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_driver.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

// Declared ahead of the table because kEntries names these functions as template arguments before
// their definitions appear.
Value b_autograd_cuda_available(const char* self, const Value* args, int argc, int line);
Value b_autograd_cuda_info(const char* self, const Value* args, int argc, int line);
Value b_autograd_cuda_stats(const char* self, const Value* args, int argc, int line);
Value b_autograd_cuda_reset_stats(const char* self, const Value* args, int argc, int line);
Value b_autograd_cuda_synchronize(const char* self, const Value* args, int argc, int line);

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"autograd_cuda_available", b_autograd_cuda_available, 0, 0>("autograd_cuda_available()",
        "Checks whether a CUDA device can be used."),
    named<"autograd_cuda_info", b_autograd_cuda_info, 0, 0>("autograd_cuda_info()",
        "Describes the CUDA backend and its device."),
    named<"autograd_cuda_stats", b_autograd_cuda_stats, 0, 0>("autograd_cuda_stats()",
        "Returns CUDA memory and kernel statistics."),
    named<"autograd_cuda_reset_stats", b_autograd_cuda_reset_stats, 0, 0>("autograd_cuda_reset_stats()",
        "Resets the CUDA statistics counters."),
    named<"autograd_cuda_synchronize", b_autograd_cuda_synchronize, 0, 0>("autograd_cuda_synchronize()",
        "Waits until queued CUDA work has finished."),
};

// A fixed text, so autograd_cuda_info reports the same list whether or not a device is available.
constexpr const char* kKernelCoverage =
    "resident:typed_f16_bf16_storage,typed_matmul,typed_matmul_backward,f32_master_sgd_adam,f32_elementwise,"
    "bias_add,relu,gelu,layer_norm,embedding,transpose,causal_attention,causal_attention_warp_forward,"
    "causal_attention_fused_backward,cross_entropy_ids,sum,bias_backward,relu_backward,gelu_backward,"
    "layer_norm_backward,embedding_backward,transpose_backward,causal_attention_backward,"
    "causal_attention_parallel_backward,cross_entropy_ids_backward";

// The cuBLAS state, read in one locked step.
struct CublasState {
    bool available = false;
    bool gemm_ex = false;
    bool disabled = false;
};

// The caller holds the mutex, so the three flags belong to one moment. The initialiser fills the
// fields by position; as all are bool, a changed field order would still compile and swap their
// meanings.
CublasState read_cublas_locked(const ZevoCudaDriver& driver) {
    return {driver.cublas_available_locked(), driver.cublas_gemm_ex_available_locked(),
            driver.cublas_disabled_locked()};
}

// The lock ends with this call, which lets callers lock again for their own reads; the mutex is
// not recursive.
bool start_driver(ZevoCudaDriver& driver) {
    std::lock_guard lock(driver.mutex());
    return driver.initialize_locked();
}

Value text_array(std::initializer_list<const char*> texts) {
    GCArray* array = GC::allocate<GCArray>();
    for (const char* text : texts) array->elements.push_back(Value::string(text));
    return Value::object(array);
}

// Shared by the info and stats builtins so that both report these flags under the same keys.
void put_cublas_flags(GCDict* dict, const CublasState& cublas) {
    dict->entries["cublas_available"] = Value::boolean(cublas.available);
    dict->entries["cublas_gemm_ex_available"] = Value::boolean(cublas.gemm_ex);
    dict->entries["cublas_disabled"] = Value::boolean(cublas.disabled);
}

}  // namespace

// The span only views kEntries, which has static storage and so outlives every caller.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_cuda_builtin_entries() noexcept { return kEntries; }

// Asking is not free of effects: the first call loads the driver library and creates the device
// context. Later calls return the cached answer, so a failed start stays false for the rest of the
// process.
Value b_autograd_cuda_available(const char*, const Value*, int, int) {
    return Value::boolean(start_driver(ZevoCudaDriver::instance()));
}

// Works in two phases: copy the driver state into locals under the mutex, then build the script
// dictionary after releasing it. Releasing a device buffer takes the same mutex, so keeping object
// allocation outside the lock rules out a deadlock from that side.
Value b_autograd_cuda_info(const char*, const Value*, int, int) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    const bool available = start_driver(driver);
    CublasState cublas;
    std::string cublas_library;
    std::string cublas_error;
    int32_t device_count = 0;
    int32_t device_index = 0;
    std::string device_name;
    std::string capability;
    uint64_t total_memory = 0;
    uint64_t allocated = 0;
    std::string error;
    {
        std::lock_guard lock(driver.mutex());
        cublas = read_cublas_locked(driver);
        // Read even when start-up failed, because the result reports the cuBLAS flags and status
        // in both cases; the device fields below have a meaning only after a successful start.
        cublas_error = driver.cublas_status_locked();
        if (available) {
            cublas_library = driver.cublas_library_locked();
            device_count = driver.device_count_locked();
            device_index = driver.selected_device_locked();
            device_name = driver.device_name_locked();
            // Major 8 and minor 6 become "8.6". It stays text because a number would turn a minor
            // version of 10 into the same value as 1.
            capability = std::to_string(driver.capability_major_locked()) + "." +
                         std::to_string(driver.capability_minor_locked());
            total_memory = driver.total_memory_locked();
            allocated = driver.stats_locked().allocated_bytes;
        }
    }
    // Must stay outside the block above, since error() locks the mutex itself.
    if (!available) error = driver.error();

    GCDict* info = GC::allocate<GCDict>();
    auto& e = info->entries;
    e["available"] = Value::boolean(available);
    // Two flags choose the three backend names. With cuBLAS loaded but without its gemm_ex entry,
    // the result is "cuda-driver-cublas+ptx", "cublas-sgemm" and, for mixed products,
    // "zevo-reference-ptx".
    e["backend"] = Value::string(cublas.available ? "cuda-driver-cublas+ptx" : "cuda-driver-ptx");
    e["matmul_backend"] = Value::string(cublas.available ? "cublas-sgemm" : "zevo-reference-ptx");
    e["mixed_matmul_backend"] =
        Value::string(cublas.gemm_ex ? "cublas-gemmex-fast-or-reference-ptx" : "zevo-reference-ptx");
    e["mixed_matmul_compute_dtypes"] = text_array({"float16", "bfloat16"});
    e["typed_storage"] = Value::boolean(true);
    e["storage_dtypes"] = text_array({"float32", "float16", "bfloat16"});
    e["typed_matmul_output_dtype"] = Value::string("float32");
    e["gradient_dtype"] = Value::string("float32");
    e["optimizer_master_dtype"] = Value::string("float32");
    put_cublas_flags(info, cublas);
    e["cublas_library"] = Value::string(cublas_library);
    e["cublas_error"] = Value::string(cublas_error);
    e["kernel_coverage"] = Value::string(kKernelCoverage);
    // The key set depends on the outcome: device keys exist only after a successful start, and
    // "error" only after a failed one, so a script has to look at "available" first.
    if (available) {
        e["device_count"] = Value::number(device_count);
        e["device_index"] = Value::number(device_index);
        e["device_name"] = Value::string(device_name);
        e["compute_capability"] = Value::string(capability);
        // Script numbers are built from doubles, which hold byte counts exactly up to 2^53; 24
        // GiB, or 25769803776, is well within that.
        e["total_memory_bytes"] = Value::number(static_cast<double>(total_memory));
        e["allocated_memory_bytes"] = Value::number(static_cast<double>(allocated));
    } else {
        e["error"] = Value::string(error);
    }
    return Value::object(info);
}

// Does not start the driver, so a call before first use reports the state as it stands. Counters
// and flags are copied under one lock and therefore agree with each other.
Value b_autograd_cuda_stats(const char*, const Value*, int, int) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    CudaStats stats;
    CublasState cublas;
    {
        std::lock_guard lock(driver.mutex());
        stats = driver.stats_locked();
        cublas = read_cublas_locked(driver);
    }
    GCDict* dict = GC::allocate<GCDict>();
// Makes the counter's field name its dictionary key as well, so a counter added to
// ZEVO_CUDA_COUNTERS shows up here without an edit, and renaming one changes what scripts see.
#define ZEVO_CUDA_COUNTER_ENTRY(name) dict->entries[#name] = Value::number(static_cast<double>(stats.name));
    ZEVO_CUDA_COUNTERS(ZEVO_CUDA_COUNTER_ENTRY)
#undef ZEVO_CUDA_COUNTER_ENTRY
    put_cublas_flags(dict, cublas);
    // Written by hand because it is a flag, and the macro above turns its entries into numbers.
    dict->entries["counter_overflow"] = Value::boolean(stats.counter_overflow);
    return Value::object(dict);
}

Value b_autograd_cuda_reset_stats(const char*, const Value*, int, int) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    // stats_locked() returns a reference, so this resets the driver's own block, not a copy. No
    // device is needed for it.
    driver.stats_locked().reset();
    return Value::nil();
}

// Takes no lock here, because synchronize() and error() each take it themselves. Unlike the stats
// builtins this starts the driver, so on a machine without usable CUDA it throws with the start-up
// error.
Value b_autograd_cuda_synchronize(const char* self, const Value*, int, int line) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    if (driver.synchronize()) return Value::nil();
    throw JitThrow(std::string(self) + "(): " + driver.error(), line);
}

}  // namespace ZevoStd
