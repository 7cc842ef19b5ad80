// autograd_save_onnx_weights: the whole model is built and checked in
// memory, then written to an exclusive temporary beside the target (never a
// predictable name that a planted file or link could catch), synced, closed
// and renamed over the target; every step's failure is reported.

#include <memory>
#include <system_error>

#include "base/path_text.h"
#include "platform/atomic_file.h"
#include "stdlib/core/checkers.h"
#include "stdlib/autograd/files/onnx_builtins.h"
#include "stdlib/autograd/files/onnx_model.h"
#include "stdlib/autograd/files/safetensors_format.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "stdlib/core/named_entry.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_save_onnx_weights";

constexpr BuiltinEntry kEntries[] = {
    {"autograd_save_onnx_weights", b_autograd_save_onnx_weights, "autograd_save_onnx_weights(state_dict, path)",
     "Writes named tensors as ONNX initializers."},
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_onnx_save_builtin_entries() noexcept { return kEntries; }

void onnx_atomic_write(const std::filesystem::path& target, const OnnxModelPieces& model, int32_t line) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target, ec);
    if (!ec && fs::is_symlink(st)) ag_fail(kName, "(): refusing to replace a symlink", line);
    if (!ec && fs::exists(st) && !fs::is_regular_file(st)) ag_fail(kName, "(): target must be a regular file", line);
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) ag_fail(kName, "(): cannot create parent directory", line);
    }
    // The writer's destructor removes the temporary on every failure below.
    std::unique_ptr<AtomicFileWriter> file;
    try {
        file = std::make_unique<AtomicFileWriter>(target.string());
    } catch (const std::system_error&) {
        ag_fail(kName, "(): cannot open temporary file", line);
    }
    std::ostream& out = file->stream();
    for (const OnnxModelPieces::Piece& piece : model.pieces) {
        if (!out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size))) break;
    }
    // A write error the kernel reports late shows up in the sync or close.
    if (!out || file->finish_writing() != 0 || file->close_temp() != 0) {
        ag_fail(kName, "(): failed writing file", line);
    }
    if (file->replace_target() != 0) ag_fail(kName, "(): atomic commit failed", line);
}

Value b_autograd_save_onnx_weights(const Value* args, int argc, int line) {
    need_args(kName, argc, 2, 2, line);
    const std::string path = need_str(kName, args[1], 1, line);
    safetensors_validate_path(kName, path, line);
    try {
        const OnnxModelPieces model = onnx_build_model_pieces(args[0], line);
        if (model.size == 0 || model.size > kOnnxFileLimit) ag_fail(kName, "(): model exceeds file limit", line);
        // The whole model's size is held to the tensor memory limit, so
        // whether a save fits does not depend on how it is streamed.
        ag_preflight_bytes(model.size, kName, line);
        const AgTemporaryBytes held(model.size);
        onnx_atomic_write(fs_path_from_utf8(path), model, line);
        return Value::number(static_cast<double>(model.size));
    } catch (const JitThrow&) {
        throw;
    } catch (const std::exception& e) {
        throw JitThrow(std::string(kName) + "(): " + e.what(), line);
    }
}

}  // namespace ZevoStd
