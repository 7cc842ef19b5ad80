// Small file-system queries and changes that std::filesystem cannot do
// exactly: a directory created private from the start, and the execute test.
#pragma once

#include <string>

// Creates the directory with mode 0700 (never wider, whatever the umask
// allows in between); 0 on success, else the errno (EEXIST when it exists).
int zevo_make_private_dir(const std::string& path) noexcept;

// Whether the current user may execute the file.
bool zevo_is_executable(const std::string& path) noexcept;
