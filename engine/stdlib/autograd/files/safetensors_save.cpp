// autograd_save_safetensors: every tensor is checked before anything touches
// the disk; the file goes into an exclusive temporary beside the target,
// the target is checked only then, and the temporary is renamed over it.

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "base/path_text.h"
#include "platform/atomic_file.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/files/safetensors_builtins.h"
#include "stdlib/autograd/files/tensor_file_commit.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"autograd_save_safetensors", b_autograd_save_safetensors, 2, 2>("autograd_save_safetensors(state_dict, path)",
        "Writes named tensors to a safetensors file."),
};

// Sound storage whose every element is finite.
void check_tensor(const char* self, const GCTensor* t, int32_t line) {
    // The size implied by the shape must match the stored count before that count is used below to
    // work out the expected byte length.
    const TensorBuffer& host = t->host;
    if (ag_numel(self, t->shape, line) != host.count) ag_fail(self, "(): tensor shape/size mismatch", line);
    const auto raw = static_cast<uint8_t>(host.dtype);
    // The dtype byte is range checked as a raw number before it is used as an enum. A value above
    // 3 gets size 0, which the next test reports as corrupted storage.
    const uint64_t size = raw <= 3 ? tensor_dtype_size(host.dtype) : 0;
    uint64_t bytes = 0;
    // The byte vector must hold exactly count times size bytes, because the data offsets in the
    // header are later taken from that vector's length.
    if (size == 0 || !host.host_valid || __builtin_mul_overflow(host.count, size, &bytes) ||
        host.bytes.size() != bytes) {
        ag_fail(self, "(): corrupted tensor storage", line);
    }
    if (!safetensors_all_finite(host)) ag_fail(self, "(): tensor data must be finite", line);
}

uint64_t write_file(const char* self, const std::vector<SafetensorsSaveRecord>& records, const std::string& header,
                    uint64_t total, const std::string& path, int line) {
    const std::string target = fs_path_from_utf8(path).string();
    // The writer's destructor removes the temporary on every failure below.
    const std::unique_ptr<AtomicFileWriter> file = tensor_file_open_temp(target, self, line);
    SafetensorsWriter w{file->stream(), 0, line};
    unsigned char prefix[8];
    const uint64_t n = header.size();
    // The header length goes out lowest byte first whatever the host byte order. A header of 300
    // bytes (256 + 44) gives 44, 1 and then six zeros.
    for (int k = 0; k < 8; ++k) prefix[k] = static_cast<unsigned char>(n >> (8 * k));
    w.stream.write(reinterpret_cast<const char*>(prefix), 8);
    if (!w.stream) ag_fail(self, "(): failed while writing file", line);
    w.bytes_written = 8;
    // Subtracting from the limit instead of adding to n keeps the comparison from wrapping for a
    // huge header.
    if (n > kSafetensorsFileLimit - w.bytes_written) ag_fail(self, "(): file exceeds the safety limit", line);
    w.stream.write(header.data(), static_cast<std::streamsize>(n));
    if (!w.stream) ag_fail(self, "(): failed while writing file", line);
    w.bytes_written += n;
    // The tensors must be written in the order of records, since the offsets in the header were
    // assigned in that order with no gaps.
    for (const SafetensorsSaveRecord& r : records) safetensors_write_tensor(w, *r.tensor, line);
    if (file->finish_writing() != 0) ag_fail(self, "(): failed flushing file", line);
    if (file->close_temp() != 0) ag_fail(self, "(): failed closing file", line);
    // This last comparison runs before the commit, so a wrong byte count leaves the existing
    // target as it was.
    if (w.bytes_written != total) ag_fail(self, "(): internal file size mismatch", line);
    tensor_file_commit(*file, target, self, line);
    return total;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_safetensors_save_builtin_entries() noexcept { return kEntries; }

std::vector<SafetensorsSaveRecord> safetensors_collect_save_records(const char* self, const Value& state_dict,
                                                                    int32_t line) {
    const GCDict* dict = need_dict(self, state_dict, 0, line);
    const std::size_t count = dict->entries.size();
    if (count == 0) ag_fail(self, "(): state_dict must not be empty", line);
    if (count > kSafetensorsMaxTensors) ag_fail(self, "(): too many tensors", line);
    std::vector<SafetensorsSaveRecord> records;
    records.reserve(count);
    // Duplicates are found by object address. Two separate tensors with equal contents are
    // accepted, while one tensor under two names is refused.
    std::unordered_set<const GCTensor*> seen;
    seen.reserve(count);
    for (const auto& [key, value] : dict->entries) {
        safetensors_validate_name(self, key, line);
        if (!value.is_tensor()) ag_fail(self, "(): state_dict values must be tensors", line);
        if (!seen.insert(value.as_tensor()).second) {
            ag_fail(self, "(): the same tensor appears under multiple names", line);
        }
        // A device-only tensor gets (and keeps) a host copy to write from.
        ag_cuda_materialize_host(value.as_tensor(), self, line);
        records.push_back({key, value.as_tensor(), 0, 0});
    }
    // The checks run in a second pass because check_tensor needs a valid host copy, which the loop
    // above has just provided for every record.
    for (const SafetensorsSaveRecord& r : records) check_tensor(self, r.tensor, line);
    // Sorting by name makes the layout independent of the dict's iteration order. It has to happen
    // before the offsets are assigned.
    std::sort(records.begin(), records.end(),
              [](const SafetensorsSaveRecord& a, const SafetensorsSaveRecord& b) { return a.name < b.name; });
    // Offsets count from the start of the tensor data, not from the start of the file. Tensors of
    // 16, 8 and 24 bytes get the ranges 0 to 16, 16 to 24 and 24 to 48.
    uint64_t offset = 0;
    for (SafetensorsSaveRecord& r : records) {
        const uint64_t bytes = r.tensor->host.bytes.size();
        r.data_begin = offset;
        if (__builtin_add_overflow(offset, bytes, &offset)) ag_fail(self, "(): file size overflow", line);
        r.data_end = offset;
    }
    return records;
}

Value b_autograd_save_safetensors(const char* self, const Value* args, int, int line) {
    const std::string path = need_str(self, args[1], 1, line);
    safetensors_validate_path(self, path, line);
    try {
        const std::vector<SafetensorsSaveRecord> records = safetensors_collect_save_records(self, args[0], line);
        const std::string header = safetensors_build_header(records, line);
        uint64_t total = 0;
        // The collector refuses an empty dict, so back() exists, and its data_end is the size of
        // all tensor data. With a header of 120 bytes and 48 bytes of data the file takes 8 + 120
        // + 48 = 176 bytes.
        if (__builtin_add_overflow(8 + header.size(), records.back().data_end, &total)) {
            ag_fail(self, "(): file size overflow", line);
        }
        if (total > kSafetensorsFileLimit) ag_fail(self, "(): file exceeds the safety limit", line);
        return Value::number(static_cast<double>(write_file(self, records, header, total, path, line)));
    } catch (const JitThrow&) {
        // Script errors already carry their name and line, so they pass through unchanged. The
        // handlers below give other exceptions, such as a failed allocation, the same form.
        throw;
    } catch (const std::exception& e) {
        throw JitThrow(std::string(self) + "(): " + e.what(), line);
    } catch (...) {
        throw JitThrow(std::string(self) + "(): unexpected Safetensors failure", line);
    }
}

}  // namespace ZevoStd
