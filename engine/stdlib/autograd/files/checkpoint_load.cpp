// autograd_load_checkpoint: a scan pass that checks the whole file and adds
// up its memory needs before any tensor exists, then the build. A host
// restore builds from what the scan kept, so the file is read and digested
// once, and a file rewritten meanwhile is noticed by its size and time; a
// device restore makes a build pass over the same bytes, whose digest must
// agree. Any failure empties the tensors the build made, so nothing
// half-loaded stays charged or visible.

#include <mutex>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "platform/regular_file_reader.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_driver.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "base/path_text.h"
#include "stdlib/autograd/files/checkpoint_builtins.h"
#include "stdlib/autograd/files/checkpoint_guards.h"
#include "stdlib/autograd/files/checkpoint_scan.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"autograd_load_checkpoint", b_autograd_load_checkpoint, 1, 2>("autograd_load_checkpoint(path, [options])",
        "Reads named tensors from a checkpoint file; options such as {\"device\": \"cuda\"} place them on the GPU."),
};

// Refuses a CUDA restore that cannot fit in the device's free memory. The
// check is skipped while the driver has not learnt the device's size.
void check_device_memory(const char* self, uint64_t needed, int line) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    uint64_t total = 0, allocated = 0;
    {
        std::lock_guard<CudaDriverMutex> lock(driver.mutex());
        total = driver.total_memory_locked();
    }
    {
        std::lock_guard<CudaDriverMutex> lock(driver.mutex());
        allocated = driver.stats_locked().allocated_bytes;
    }
    if (total != 0 && (allocated > total || total - allocated < needed)) {
        ag_fail(self, "(): insufficient CUDA memory for transactional restore", line);
    }
}

Value load(const char* self, const std::string& path, bool restore, bool cuda, std::vector<GCTensor*>& created,
           int line) {
    // A host restore keeps what the scan read; a device restore reads again.
    std::vector<CheckpointStagedTensor> staged;
    const CheckpointScanSummary scan = checkpoint_scan_file(path, restore, cuda, line, nullptr, nullptr, &staged);
    if (restore && (scan.has_master_weights || scan.has_cuda_optimizer_marker) && !cuda) {
        ag_fail(self,
                "(): checkpoint contains CUDA optimizer state; use {device: \"cuda\"} for exact optimizer resume "
                "or {optimizer: false} for visible weights only",
                line);
    }
    if (cuda) {
        if (scan.has_float64_for_cuda) {
            ag_fail(self, "(): float64 tensors cannot be restored to resident CUDA storage", line);
        }
        check_device_memory(self, scan.device_bytes, line);
    }
    ag_preflight_bytes(scan.host_bytes, self, line);
    GCDict* out = GC::allocate<GCDict>();
    GCNativeRoot root(out);
    created.reserve(scan.tensor_count);
    if (!cuda) {
        checkpoint_build_staged(staged, out, created, line);
        uint64_t size = 0;
        int64_t modified = 0;
        if (zevo_file_stamp(path, size, modified) != 0 || size != scan.file_size || modified != scan.modified_ns) {
            ag_fail(self, "(): checkpoint changed while loading", line);
        }
        return Value::object(out);
    }
    const CheckpointScanSummary built = checkpoint_scan_file(path, restore, cuda, line, out, &created);
    if (built.digest != scan.digest) ag_fail(self, "(): checkpoint changed while loading", line);
    return Value::object(out);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_checkpoint_load_builtin_entries() noexcept { return kEntries; }

uint16_t checkpoint_load_options(const char* name, const Value* args, int argc, int index, int32_t line) {
    bool restore = true, cuda = false;
    if (index < argc && !args[index].is_nil()) {
        const GCDict* options = need_dict(name, args[index], index, line);
        for (const auto& [key, value] : options->entries) {
            if (key != "optimizer" && key != "device") ag_fail(name, "(): unknown option '" + key + "'", line);
        }
        const auto opt = options->entries.find("optimizer");
        if (opt != options->entries.end() && !opt->second.is_nil()) {
            if (!opt->second.is_bool()) ag_fail(name, "(): option optimizer must be a bool", line);
            restore = opt->second.as_bool();
        }
        const auto dev = options->entries.find("device");
        if (dev != options->entries.end() && !dev->second.is_nil()) {
            if (!dev->second.is_str()) ag_fail(name, "(): option device must be a string", line);
            cuda = ag_parse_device_request(name, dev->second.as_str(), line);
        }
    }
    return static_cast<uint16_t>((restore ? 1 : 0) | (cuda ? 0x100 : 0));
}

void checkpoint_discard_loaded_tensors(std::vector<GCTensor*>& tensors) noexcept {
    for (GCTensor* t : tensors) {
        if (!t) continue;
        t->device_grad.reset();
        t->device_master.reset();
        t->device_velocity.reset();
        t->device_adam_m.reset();
        t->device_adam_v.reset();
        t->device_data.reset();
        t->host.clear_and_release();
        std::vector<double>().swap(t->grad);
        std::vector<uint64_t>().swap(t->shape);
        std::vector<GCTensor*>().swap(t->parents);
        std::vector<uint64_t>().swap(t->parent_versions);
        std::vector<uint64_t>().swap(t->op_indices);
        std::vector<double>().swap(t->adam_m);
        std::vector<double>().swap(t->adam_v);
        std::vector<double>().swap(t->velocity);
        tensor_external_bytes_storage().fetch_sub(t->charged_bytes);
        t->charged_bytes = 0;
    }
    tensors.clear();
}

Value b_autograd_load_checkpoint(const char* self, const Value* args, int argc, int line) {
    const std::string path = need_str(self, args[0], 0, line);
    checkpoint_validate_path(self, path, line);
    const uint16_t options = checkpoint_load_options(self, args, argc, 1, line);
    const bool restore = (options & 0xFF) != 0, cuda = (options >> 8) != 0;
    const std::string fs_path = fs_path_from_utf8(path).string();
    return checkpoint_load_all_or_nothing(self, "unexpected checkpoint failure", line,
                                          [&](std::vector<GCTensor*>& created) {
                                              return load(self, fs_path, restore, cuda, created, line);
                                          });
}

}  // namespace ZevoStd
