// autograd_load_safetensors: the header and byte ranges are checked and the
// memory need preflighted before the first tensor exists; the elements are
// checked as they are read into their tensors, in one pass, and a failure
// empties every tensor already made, so nothing half-loaded stays charged
// or visible.

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "platform/regular_file_reader.h"
#include "stdlib/core/checkers.h"
#include "base/path_text.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/autograd/files/checkpoint_builtins.h"
#include "stdlib/autograd/files/safetensors_builtins.h"
#include "stdlib/autograd/files/safetensors_reader.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_load_safetensors";

constexpr BuiltinEntry kEntries[] = {
    {"autograd_load_safetensors", b_autograd_load_safetensors, "autograd_load_safetensors(path, [options])",
     "Reads named tensors from a safetensors file."},
};

Value load(const std::string& path, bool requires_grad, std::vector<GCTensor*>& created, int line) {
    ZevoRegularFileReader stream;
    const SafetensorsFileInfo info = safetensors_read_file_info(path, stream, line);
    ag_preflight_bytes(info.data_length + info.max_temporary_bytes, kName, line);

    GCDict* out = GC::allocate<GCDict>();
    GCNativeRoot root(out);
    created.reserve(info.records.size());
    // The bytes go from the file straight into each tensor's storage: a
    // finite element of a dtype re-encodes to its own bits, so they are what
    // decoding and packing them would store. The largest list of doubles
    // that decoding would take stays counted, so the same loads fit.
    ag_preflight_bytes(info.max_temporary_bytes, kName, line);
    AgTemporaryBytes scratch(info.max_temporary_bytes);
    for (const SafetensorsRecord& r : info.records) {
        GCTensor* t = GC::allocate<GCTensor>();
        GCNativeRoot tensor_root(t);
        created.push_back(t);
        const uint64_t bytes = r.data_end - r.data_begin;
        ag_reserve_bytes(t, bytes, kName, line);
        ag_reserve_filled_soon(t->host.bytes, bytes);
        t->host.bytes.resize(bytes);
        t->host.count = r.element_count;
        t->host.dtype = r.dtype;
        t->host.host_valid = true;
        safetensors_read_record_bytes(stream, info, r, t->host.bytes.data(), line);
        t->shape = r.shape;
        t->requires_grad = requires_grad;
        out->entries[r.name] = Value::object(t);
    }

    uint64_t size = 0;
    int64_t modified = 0;
    if (zevo_file_stamp(path, size, modified) != 0 || size != info.file_size || modified != info.modified_time) {
        ag_fail(kName, "(): file changed while loading", line);
    }
    return Value::object(out);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_safetensors_load_builtin_entries() noexcept { return kEntries; }

WeightFileLoadArguments weight_file_load_arguments(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 2, line);
    const std::string path = need_str(name, args[0], 0, line);
    safetensors_validate_path(name, path, line);
    WeightFileLoadArguments out;
    if (argc > 1 && !args[1].is_nil()) {
        const GCDict* options = need_dict(name, args[1], 1, line);
        ag_validate_options(name, options, {"requires_grad"}, line);
        out.requires_grad = nn_option_bool(name, options, "requires_grad", false, line);
    }
    out.path = fs_path_from_utf8(path).string();
    return out;
}

Value b_autograd_load_safetensors(const Value* args, int argc, int line) {
    const WeightFileLoadArguments a = weight_file_load_arguments(kName, args, argc, line);
    return checkpoint_load_all_or_nothing(kName, "unexpected Safetensors failure", line,
                                          [&](std::vector<GCTensor*>& created) {
                                              return load(a.path, a.requires_grad, created, line);
                                          });
}

}  // namespace ZevoStd
