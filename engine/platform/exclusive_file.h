// Files created under a name the caller chose, for hand-offs to a child
// (request bodies, program snapshots): created exclusively with mode 0600,
// never through a symbolic link, written whole and closed.
#pragma once

#include <string>
#include <string_view>

enum class ZevoNewFileStatus {
    ok,
    exists,         // the name is taken; nothing was touched
    cannot_create,  // creation failed for another reason
    cannot_write,   // a write or the close failed; the file was removed
};

ZevoNewFileStatus zevo_write_new_file(const std::string& path, std::string_view bytes);
