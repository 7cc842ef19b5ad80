// Whole-file reads and the writes behind the file builtins, as plain OS
// calls. Paths are byte strings handed to the OS unchanged.
//
// Replacing writes never truncate the target in place: the bytes go through
// AtomicFileWriter (temporary beside the target, then rename), so a failed
// write leaves the old content whole. Only targets that are not regular files
// (devices, FIFOs) are written in place, since renaming over them would
// replace the device node rather than write to it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

enum class ZevoWriteStatus {
    ok,
    cannot_open,     // the target cannot be created or opened for writing
    failed_writing,  // opened, but a write, the flush or the final rename failed
};

// Reads every byte of path into out (replacing its content). False when the
// path cannot be opened or read, a directory included.
bool zevo_read_file(const std::string& path, std::string& out);

// Feeds the file to sink in pieces of at most 64 KiB, so large files are
// never held whole. False as for zevo_read_file; sink may already have seen
// part of the file then.
using ZevoChunkSink = void (*)(void* context, const char* data, std::size_t size);
bool zevo_read_file_chunks(const std::string& path, ZevoChunkSink sink, void* context);

// Replaces the file at path with exactly bytes. A symbolic link is written
// through to the file it names. Existing permission bits are kept; a new file
// gets the usual 0666 less the process umask.
ZevoWriteStatus zevo_replace_file(const std::string& path, std::string_view bytes);

// The process umask, read once without changing it (umask(2) can only be
// read by setting it, which races with other threads creating files).
mode_t zevo_current_umask() noexcept;

// Appends bytes to the file at path, creating it when missing.
ZevoWriteStatus zevo_append_file(const std::string& path, std::string_view bytes);

// Writes all n bytes to fd, retrying short writes and interruptions. False
// on a write error.
bool zevo_write_all(int fd, const char* data, std::size_t n) noexcept;
