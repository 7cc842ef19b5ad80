// libFuzzer target: the tokenizer file reader (tokenizer_load) and the
// token shard scan with the dataset loader over it (dataset_open,
// dataset_next). Input: a mode byte, a settings byte, then the file. Mode
// bit 0 picks the reader (clear: tokenizer, set: shard); bit 1 rewrites the
// FNV-1a footer to match; bit 2 (shards) sets the token count from the file
// size; bit 3 shuffles; bits 4-5 pick world size 1..4 with rank from bits 6-7.
// A tokenizer that loads saves back to the same 40 bytes; every window a
// loader hands out is the shard's own ids at the sample's offset, and the
// loader hands out each of its samples once per epoch.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "stdlib/nn/tokdata_common.h"
#include "tensor_file_fuzz_support.h"
#include "vm/gc.h"

using namespace tensor_fuzz;

namespace {

// Anything that is not a number, a missing entry included, becomes -1, which can equal neither a
// token count nor a count of delivered samples, so the checks below fail on it.
double number(const Value& v) { return v.is_num() ? v.as_num() : -1; }

// The result refers into the dictionary's own entries, or to a shared nil when the key is absent,
// so the dictionary must stay rooted while it is used.
const Value& entry(const Value& dict, const char* key) {
    static const Value nil = Value::nil();
    const auto& e = dict.as_dict()->entries;
    const auto it = e.find(key);
    return it == e.end() ? nil : it->second;
}

void fuzz_tokenizer(const std::string& file) {
    const std::string in_path = scratch_path("in.tok");
    const std::string out_path = scratch_path("out.tok");
    write_file(in_path, file.data(), file.size());
    Value path = Value::string(in_path);
    GCNativeRoot keep_path(path);
    bool refused = false;
    Value handle = fuzz_call("tokenizer_load", {path}, &refused);
    GCNativeRoot keep_handle(handle);
    // Counted before the save, while in.tok is the only file expected, and for refused files too.
    expect_entries(1);
    if (refused) return;
    Value out = Value::string(out_path);
    GCNativeRoot keep_out(out);
    (void)fuzz_call("tokenizer_save", {handle, out}, &refused);
    if (refused) violated("a loaded tokenizer does not save");
    // The whole file is compared, so the loader may accept only bytes that the writer would itself
    // produce.
    if (read_file(out_path) != file) violated("tokenizer round trip changed the file");
}

void fuzz_shard(std::string file, std::uint8_t mode, std::uint8_t settings) {
    // The ids lie between a 32-byte header and an 8-byte footer. A 50-byte file gives n = 2 and is
    // cut to 48 bytes, with 2 stored at offset 16.
    if ((mode & 4) && file.size() >= 40) {
        const std::uint64_t n = (file.size() - 40) / 4;
        file.resize(40 + 4 * n);
        ZevoStd::tokdata_put_le(reinterpret_cast<unsigned char*>(file.data()) + 16, n, 8);
    }
    // Must follow the count rewrite, because the hash covers everything before the last 8 bytes,
    // the count included.
    if ((mode & 2) && file.size() >= 8) {
        const std::uint64_t h = ZevoStd::tokdata_fnv1a64(file.data(), file.size() - 8);
        ZevoStd::tokdata_put_le(reinterpret_cast<unsigned char*>(file.data()) + file.size() - 8, h, 8);
    }
    const std::string in_path = scratch_path("in.shard");
    write_file(in_path, file.data(), file.size());

    // Length and stride range over 1..8 and batch over 1..4. Settings 83 gives length 4, stride 3
    // and batch 2.
    const std::uint64_t length = 1 + (settings & 7);
    const std::uint64_t stride = 1 + ((settings >> 3) & 7);
    const std::uint64_t batch = 1 + (settings >> 6);
    const std::uint64_t world = 1 + ((mode >> 4) & 3);
    // The modulo keeps the rank below the world size: mode 0xD1 gives world 2 and rank 3 % 2 = 1.
    const std::uint64_t rank = (mode >> 6) % world;
    GCDict* o = GC::allocate<GCDict>();
    Value opts = Value::object(o);
    // Rooted before the path string is allocated; o and opts are the same dictionary, so filling
    // it through o is enough.
    GCNativeRoot keep_opts(opts);
    o->entries["sequence_length"] = Value::number(static_cast<double>(length));
    o->entries["stride"] = Value::number(static_cast<double>(stride));
    o->entries["batch_size"] = Value::number(static_cast<double>(batch));
    o->entries["shuffle"] = Value::boolean((mode & 8) != 0);
    o->entries["seed"] = Value::number(settings);
    o->entries["world_size"] = Value::number(static_cast<double>(world));
    o->entries["rank"] = Value::number(static_cast<double>(rank));
    Value path = Value::string(in_path);
    GCNativeRoot keep_path(path);
    bool refused = false;
    Value handle = fuzz_call("dataset_open", {path, opts}, &refused);
    GCNativeRoot keep_handle(handle);
    expect_entries(1);
    if (refused) return;

    // An open shard is exactly its header, 4 bytes an id and the footer.
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    // Read from the bytes in memory, not from the handle, so the loader's own figures are checked
    // against an independent source.
    const std::uint64_t tokens = ZevoStd::tokdata_get_le(bytes + 16, 8);
    const std::uint64_t vocab = ZevoStd::tokdata_get_le(bytes + 24, 4);
    if (file.size() != 40 + 4 * tokens || number(entry(handle, "token_count")) != static_cast<double>(tokens))
        violated("opened shard size does not match its token count");
    for (std::uint64_t i = 0; i < tokens; ++i)
        if (ZevoStd::tokdata_get_le(bytes + 32 + 4 * i, 4) >= vocab) violated("opened shard holds an id past V");

    const double local = number(entry(handle, "local_sample_count"));
    // With a stride of at least 1, a sample whose window fits has an index below the token count,
    // so this table has room for each valid one.
    std::vector<bool> seen(tokens + 1, false);
    double delivered = 0;
    for (;;) {
        Value b = fuzz_call("dataset_next", {handle}, &refused);
        GCNativeRoot keep_b(b);
        if (refused) violated("dataset_next refused an unchanged shard");
        if (b.is_nil()) break;
        // These pointers borrow from the batch and hold only while keep_b roots it in this pass.
        const GCTensor* in = entry(b, "input_ids").as_tensor();
        const GCTensor* target = entry(b, "target_ids").as_tensor();
        const auto& ids = entry(b, "sample_ids").as_array()->elements;
        const auto* x = reinterpret_cast<const float*>(in->host.bytes.data());
        const auto* y = reinterpret_cast<const float*>(target->host.bytes.data());
        // Rows are counted by sample_ids, not by the batch size asked for, so a shorter batch is
        // read correctly.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto s = static_cast<std::uint64_t>(ids[i].as_num());
            if (s >= seen.size() || seen[s]) violated("a sample was handed out twice in one epoch");
            seen[s] = true;
            for (std::uint64_t j = 0; j < length; ++j) {
                // Targets are the inputs shifted by one id, hence offset 36 against 32. With
                // stride 3 and length 4, sample 2 takes inputs 6..9 and targets 7..10, so the
                // shard needs at least 11 ids.
                const std::uint64_t at = s * stride + j;
                if (at + 1 >= tokens) violated("a window runs past the shard");
                // The shard's id is cast to float as well, since ids above 2^24 may round when
                // stored in a float tensor.
                if (x[i * length + j] != static_cast<float>(ZevoStd::tokdata_get_le(bytes + 32 + 4 * at, 4)) ||
                    y[i * length + j] != static_cast<float>(ZevoStd::tokdata_get_le(bytes + 36 + 4 * at, 4)))
                    violated("a window differs from the shard's ids");
            }
        }
        delivered += static_cast<double>(ids.size());
    }
    // Repeats have already been ruled out, so a differing total means samples were skipped or the
    // local count is wrong.
    if (delivered != local) violated("the loader did not hand out each of its samples");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    std::string file(reinterpret_cast<const char*>(data + 2), size - 2);
    if (mode & 1) {
        fuzz_shard(std::move(file), mode, data[1]);
    } else {
        // Only a file of exactly 40 bytes gets a new footer: the hash of its first 32 bytes goes
        // into the last 8.
        if ((mode & 2) && file.size() == 40) {
            const std::uint64_t h = ZevoStd::tokdata_fnv1a64(file.data(), 32);
            ZevoStd::tokdata_put_le(reinterpret_cast<unsigned char*>(file.data()) + 32, h, 8);
        }
        fuzz_tokenizer(file);
    }
    // Both helpers have returned by now and dropped their roots, so the collector can free the
    // tensors before the charge is checked. Clearing the folder lets the next input count its
    // files from zero.
    GC::shutdown();
    expect_no_charge();
    clear_scratch();
    return 0;
}
