/*
 * Reads, streams, replaces and appends files through the platform layer and turns its failure
 * results into JitThrow errors that carry the builtin's name, the path and the script line. Both
 * writers create the parent folders first and then pass the write status through check_written.
 */
#include "stdlib/host/text_file.h"

#include <filesystem>

#include "platform/file_io.h"
#include "vm/jit_throw.h"

// The OS takes the script's bytes as they are (see path_text.h), so the
// readers and writers pass them straight through.

namespace ZevoStd {

namespace {

// Never returns, so callers may treat the code after a failed check as the success path.
[[noreturn, gnu::cold, gnu::noinline]] void fail_path(const char* name, const char* what, const std::string& path,
                                                     int line) {
    std::string msg = name;
    msg += "(): ";
    msg += what;
    msg += " '";
    msg += path;
    msg += '\'';
    throw JitThrow(std::move(msg), line);
}

// A bare name such as "a.txt" has no parent path and creates nothing; folders that already exist
// are no error.
void create_parent_folders(const std::string& path) {
    const std::filesystem::path p = fs_path_from_utf8(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
}

// Any status other than these two returns normally and counts as written.
void check_written(ZevoWriteStatus status, const std::string& path, int line, const char* name) {
    if (status == ZevoWriteStatus::cannot_open) fail_path(name, "cannot open", path, line);
    if (status == ZevoWriteStatus::failed_writing) fail_path(name, "failed writing", path, line);
}

}  // namespace

std::string read_binary_file_for(const std::string& path, int line, const char* name) {
    std::string bytes;
    if (!zevo_read_file(path, bytes)) fail_path(name, "cannot open", path, line);
    return bytes;
}

std::string read_text_file(const std::string& path, int line) { return read_binary_file_for(path, line, "file_read"); }

// context is passed on untyped; the header's template overload supplies its sink's address and
// casts it back.
void read_file_chunks_for(const std::string& path, int line, const char* name,
                          void (*sink)(void* context, const char* data, std::size_t size), void* context) {
    if (!zevo_read_file_chunks(path, sink, context)) {
        fail_path(name, "cannot open", path, line);
    }
}

void write_file_for(const std::string& path, std::string_view bytes, int line, const char* name) {
    // Must come before the write, which needs the target's folder to exist.
    create_parent_folders(path);
    check_written(zevo_replace_file(path, bytes), path, line, name);
}

void append_file_for(const std::string& path, std::string_view bytes, int line, const char* name) {
    create_parent_folders(path);
    check_written(zevo_append_file(path, bytes), path, line, name);
}

}  // namespace ZevoStd
