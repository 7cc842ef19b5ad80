// Moving a file, link or directory tree to a new name.
#pragma once

#include <string>
#include <system_error>

// Renames from to to. With replace, an existing file or link at to (or an
// empty directory, when from is one) is replaced as rename(2) does. Without
// it nothing at to is ever replaced: the rename is atomic and fails with
// EEXIST when to exists, even when another process creates it meanwhile.
// Across file systems the entry is copied (a whole tree for a directory,
// links as links, still no-clobber without replace) and then the source is
// removed; a failed copy removes what it made and leaves the source alone.
std::error_code zevo_move_path(const std::string& from, const std::string& to, bool replace);
