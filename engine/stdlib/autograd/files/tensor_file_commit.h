#pragma once
// The commit layer of the tensor file writers (checkpoints, safetensors):
// an exclusive temporary beside the target, then, once it is complete and
// closed, the target checks and the atomic rename. Every failure is a
// JitThrow "<name>(): ..." at line; the writer's destructor removes the
// temporary whenever the rename did not happen.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class AtomicFileWriter;

namespace ZevoStd {

// Creates the target's missing parent folders ("cannot create parent
// directory: <text>") and the temporary file ("cannot create a unique
// temporary path" after repeated name clashes, else "cannot open temporary
// file"). target is a path as the OS takes it.
std::unique_ptr<AtomicFileWriter> tensor_file_open_temp(const std::string& target, std::string_view name,
                                                        int32_t line);

// After the temporary is written, synced and closed: refuses a target that
// cannot be inspected, a symbolic link or anything but a regular file, then
// renames the temporary over it ("atomic commit failed (errno N: text)").
void tensor_file_commit(AtomicFileWriter& file, const std::string& target, std::string_view name, int32_t line);

}  // namespace ZevoStd
