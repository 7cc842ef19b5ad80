// autograd_save_checkpoint: validates every tensor before anything touches
// the disk, writes the file into an exclusive temporary beside the target,
// checks the target only then, and renames the temporary over it.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "base/path_text.h"
#include "platform/atomic_file.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/files/checkpoint_builtins.h"
#include "stdlib/autograd/files/checkpoint_cuda.h"
#include "stdlib/autograd/files/checkpoint_guards.h"
#include "stdlib/autograd/files/tensor_file_commit.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_save_checkpoint";

constexpr BuiltinEntry kEntries[] = {
    {"autograd_save_checkpoint", b_autograd_save_checkpoint, "autograd_save_checkpoint(state_dict, path, [options])",
     "Writes named tensors and optimizer state to a checkpoint file."},
};

// Optimizer state is saved unless the option says false: missing options, nil options and a nil
// value all count as true. The loop refuses other keys first, so a misspelt option raises an error
// instead of being ignored.
bool save_optimizer_option(const Value* args, int argc, int line) {
    if (argc < 3 || args[2].is_nil()) return true;
    const GCDict* options = need_dict(kName, args[2], 2, line);
    for (const auto& [key, value] : options->entries) {
        if (key != "optimizer") ag_fail(kName, "(): unknown option '" + key + "'", line);
    }
    const auto it = options->entries.find("optimizer");
    if (it == options->entries.end() || it->second.is_nil()) return true;
    if (!it->second.is_bool()) ag_fail(kName, "(): option optimizer must be a bool", line);
    return it->second.as_bool();
}

bool all_finite(const std::vector<double>& v) {
    for (const double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

uint64_t save_file(std::vector<CheckpointSaveTensor>& records, const std::string& path, int line) {
    const std::string target = fs_path_from_utf8(path).string();
    // The writer's destructor removes the temporary on every failure below.
    const std::unique_ptr<AtomicFileWriter> file = tensor_file_open_temp(target, kName, line);
    // The steps run in this order so that the commit onto the target is reached only once the
    // digest is written and the temporary has finished and closed without error.
    const uint64_t size = checkpoint_write_file(file->stream(), records, line);
    if (file->finish_writing() != 0) ag_fail(kName, "(): failed finalizing checkpoint", line);
    if (file->close_temp() != 0) ag_fail(kName, "(): failed closing checkpoint", line);
    tensor_file_commit(*file, target, kName, line);
    return size;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_checkpoint_save_builtin_entries() noexcept { return kEntries; }

// Checks one host tensor and returns the state flags for its record, adding its payload to the
// total shared by the whole save. With optimizer false the Adam and SGD buffers are not looked at
// and the flags stay 0.
uint8_t checkpoint_validate_tensor_for_save(std::string_view name, const GCTensor* t, bool optimizer,
                                            uint64_t& total, int32_t line) {
    const uint64_t n = checkpoint_tensor_numel(name, t, line);
    const TensorBuffer& host = t->host;
    const uint8_t raw_dtype = static_cast<uint8_t>(host.dtype);
    // The raw byte is tested first so that tensor_dtype_size is not asked about a value above 3;
    // size 0 then falls into the storage error below.
    const uint64_t size = raw_dtype <= 3 ? tensor_dtype_size(host.dtype) : 0;
    uint64_t bytes = 0;
    if (size == 0 || !host.host_valid || __builtin_mul_overflow(n, size, &bytes) || host.count != n ||
        host.bytes.size() != bytes) {
        ag_fail(name, "(): corrupted tensor host storage", line);
    }
    for (uint64_t i = 0; i < n; ++i)
        if (!std::isfinite(host[i])) ag_fail(name, "(): tensor data must be finite", line);

    uint8_t flags = 0;
    // Counts the f64 arrays the record will hold: one for the values, two more for Adam, one more
    // for SGD.
    uint64_t arrays = 1;
    if (optimizer) {
        const std::size_t m = t->adam_m.size(), v = t->adam_v.size();
        // n is at least 1 here, because checkpoint_tensor_numel refuses zero dimensions, so empty
        // moments cannot match this branch. One moment without the other, or a wrong length, ends
        // in the last branch.
        if (m == n && v == n) {
            const auto bad = [](double p) { return !std::isfinite(p) || p < 0 || p > 1; };
            if (t->adam_step == 0 || bad(t->beta1_power) || bad(t->beta2_power)) {
                ag_fail(name, "(): invalid Adam optimizer state", line);
            }
            for (uint64_t i = 0; i < n; ++i) {
                if (!std::isfinite(t->adam_m[i]) || !std::isfinite(t->adam_v[i]) || t->adam_v[i] < 0) {
                    ag_fail(name, "(): Adam state must be finite", line);
                }
            }
            flags |= kCkptAdam;
            arrays += 2;
        } else if (m == 0 && v == 0) {
            // Step 0 with both powers at 1.0 is what the loader gives a tensor without Adam state.
            // Other counters would be lost, because the file stores them only beside moments.
            if (t->adam_step != 0 || t->beta1_power != 1.0 || t->beta2_power != 1.0) {
                ag_fail(name, "(): Adam counters exist without moments", line);
            }
        } else {
            ag_fail(name, "(): corrupted Adam buffers", line);
        }
        if (t->velocity.size() == n) {
            if (!all_finite(t->velocity)) ag_fail(name, "(): SGD state must be finite", line);
            flags |= kCkptSgd;
            arrays += 1;
        } else if (!t->velocity.empty()) {
            ag_fail(name, "(): corrupted SGD velocity buffer", line);
        }
    }
    uint64_t payload = 0;
    // The file stores every array as f64 whatever the tensor's dtype. Ten float16 elements with
    // Adam and SGD state make 4 arrays, so 10 * 32 = 320 bytes.
    if (__builtin_mul_overflow(n, 8 * arrays, &payload)) ag_fail(name, "(): checkpoint size overflow", line);
    checkpoint_checked_add(total, payload, ag_max_external_bytes(), name, line);
    return flags;
}

std::vector<CheckpointSaveTensor> checkpoint_collect_save_tensors(const Value& state_dict, bool optimizer,
                                                                  int32_t line) {
    const GCDict* dict = need_dict(kName, state_dict, 0, line);
    const std::size_t count = dict->entries.size();
    if (count == 0) ag_fail(kName, "(): state_dict must not be empty", line);
    if (count > kCheckpointMaxTensors) ag_fail(kName, "(): too many tensors", line);
    std::vector<CheckpointSaveTensor> records;
    records.reserve(count);
    // Sharing is judged by object address: two keys for one tensor would come back from a load as
    // two separate tensors.
    std::unordered_set<const GCTensor*> seen;
    seen.reserve(count);
    for (const auto& [key, value] : dict->entries) {
        checkpoint_validate_name(kName, key, line);
        if (!value.is_tensor()) ag_fail(kName, "(): state_dict values must be tensors", line);
        if (!seen.insert(value.as_tensor()).second) {
            ag_fail(kName, "(): the same tensor appears under multiple names", line);
        }
        records.emplace_back(key, value.as_tensor());
    }
    // This second pass starts after every name, type and duplicate has been checked, so a bad last
    // entry fails before any device tensor is copied to the host.
    uint64_t total = 0;
    for (CheckpointSaveTensor& r : records) {
        if (!ag_tensor_is_resident(r.tensor)) {
            r.state_flags = checkpoint_validate_tensor_for_save(kName, r.tensor, optimizer, total, line);
            continue;
        }
        // The host copies of all device tensors count against the memory
        // limit together until the records are gone.
        r.state_flags = checkpoint_validate_cuda_tensor_for_save(kName, r.tensor, optimizer, total, line);
        // Reserving comes before staging so that the memory limit is applied before the host
        // copies are made.
        checkpoint_reserve_cuda_record(r, line);
        checkpoint_stage_cuda_tensor(r, line);
    }
    // Sorting by name makes the record order independent of the dictionary's iteration order.
    std::sort(records.begin(), records.end(),
              [](const CheckpointSaveTensor& a, const CheckpointSaveTensor& b) { return a.name < b.name; });
    return records;
}

Value b_autograd_save_checkpoint(const Value* args, int argc, int line) {
    need_args(kName, argc, 2, 3, line);
    const std::string path = need_str(kName, args[1], 1, line);
    checkpoint_validate_path(kName, path, line);
    const bool optimizer = save_optimizer_option(args, argc, line);
    try {
        std::vector<CheckpointSaveTensor> records = checkpoint_collect_save_tensors(args[0], optimizer, line);
        // The size fits a double exactly, since the 65 GiB file limit is far below 2^53.
        return Value::number(static_cast<double>(save_file(records, path, line)));
    } catch (const JitThrow&) {
        throw;
    } catch (const std::exception& e) {
        throw JitThrow(std::string(kName) + "(): " + e.what(), line);
    } catch (...) {
        throw JitThrow(std::string(kName) + "(): unexpected checkpoint failure", line);
    }
}

}  // namespace ZevoStd
