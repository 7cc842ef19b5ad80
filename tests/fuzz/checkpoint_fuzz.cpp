// libFuzzer target: the ZEVOCKPT checkpoint scan and restore
// (autograd_load_checkpoint). The first input byte picks the options: bit 0
// rewrites the SHA-256 footer to match the body, so mutations get past the
// integrity check; bit 1 loads without optimizer state. The rest is the
// file. A checkpoint that loads saves again and loads to the same tensors;
// without optimizer state it loads the same visible tensors. A refused one
// leaves nothing charged and no file behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/sha256.h"
#include "tensor_file_fuzz_support.h"
#include "vm/gc.h"

using namespace tensor_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((mode & 1) && file.size() >= 32) {
        const ZevoStd::Sha256Digest d = ZevoStd::sha256_digest(std::string_view(file).substr(0, file.size() - 32));
        file.replace(file.size() - 32, 32, reinterpret_cast<const char*>(d.data()), d.size());
    }
    const bool optimizer = (mode & 2) == 0;
    const std::string in_path = scratch_path("in.ckpt");
    const std::string out_path = scratch_path("out.ckpt");
    write_file(in_path, file.data(), file.size());
    {
        Value path = Value::string(in_path);
        GCNativeRoot keep_path(path);
        Value opts = flag_options("optimizer", optimizer);
        GCNativeRoot keep_opts(opts);
        bool refused = false;
        Value loaded = fuzz_call("autograd_load_checkpoint", {path, opts}, &refused);
        GCNativeRoot keep_loaded(loaded);
        expect_entries(1);
        if (refused) {
            // The tensors a failed build pass made are emptied at once.
            if (tensor_external_bytes_storage().load() != 0) violated("refused checkpoint left tensors charged");
        } else {
            Value out = Value::string(out_path);
            GCNativeRoot keep_out(out);
            (void)fuzz_call("autograd_save_checkpoint", {loaded, out, opts}, &refused);
            if (refused) violated("a loaded checkpoint does not save");
            Value again = fuzz_call("autograd_load_checkpoint", {out, opts}, &refused);
            GCNativeRoot keep_again(again);
            if (refused) violated("a saved checkpoint does not load");
            if (!same_state(loaded, again, optimizer)) violated("checkpoint round trip changed the tensors");
            if (optimizer) {
                // Leaving the optimizer state out never refuses what loads with it.
                Value plain = flag_options("optimizer", false);
                GCNativeRoot keep_plain(plain);
                Value visible = fuzz_call("autograd_load_checkpoint", {path, plain}, &refused);
                GCNativeRoot keep_visible(visible);
                if (refused || !same_state(loaded, visible, false)) violated("optimizer: false loads differently");
            }
            expect_entries(2);
        }
    }
    GC::shutdown();
    expect_no_charge();
    clear_scratch();
    return 0;
}
