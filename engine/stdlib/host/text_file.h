#pragma once
// Whole-file reading and writing for builtins and for every other part of
// the engine that takes a file as bytes. Files are read and written
// untranslated: no newline or character-set conversion. The path inside
// every message is the caller's byte string unchanged, between single quotes.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/path_text.h"
#include "vm/value.h"

namespace ZevoStd {

// The whole file. A file that is missing, is a directory or cannot be read
// throws JitThrow "file_read(): cannot open '<path>'" at line, whoever calls.
std::string read_text_file(const std::string& path, int line);

// The same under the caller's own builtin name: "<name>(): cannot open ...".
std::string read_binary_file_for(const std::string& path, int line, const char* name);

// Streams the file through sink.update(data, size) in pieces, for callers
// that digest a file without holding it whole. Fails as read_binary_file_for.
void read_file_chunks_for(const std::string& path, int line, const char* name,
                          void (*sink)(void* context, const char* data, std::size_t size), void* context);
template <class Sink>
void read_file_chunks_for(const std::string& path, int line, const char* name, Sink& sink) {
    read_file_chunks_for(
        path, line, name,
        [](void* context, const char* data, std::size_t size) { static_cast<Sink*>(context)->update(data, size); },
        &sink);
}

// Replaces the file with exactly bytes, creating missing parent folders.
// The new content goes to a temporary file beside the target and is renamed
// over it, so a failed write leaves the old file whole. Throws JitThrow
// "<name>(): cannot open '<path>'" or "<name>(): failed writing '<path>'".
// A parent folder that cannot be created throws std::filesystem_error.
void write_file_for(const std::string& path, std::string_view bytes, int line, const char* name);

// Appends bytes to the file (created when missing), with the same parent
// folders and messages as write_file_for.
void append_file_for(const std::string& path, std::string_view bytes, int line, const char* name);

// The file_write builtin itself, for callers that return its result as
// their own: (path string, any value) -> number of bytes written; errors
// carry the name self.
Value b_file_write(const char* self, const Value* args, int argc, int line);

// file_read_json and file_write_json, for callers that run their steps and
// share their messages under the name self: (path) -> parsed value;
// (path, value) -> bytes.
Value b_file_read_json(const char* self, const Value* args, int argc, int line);
Value b_file_write_json(const char* self, const Value* args, int argc, int line);

}  // namespace ZevoStd
