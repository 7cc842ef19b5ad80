#pragma once
// What the path, query, change and listing builtins share: the message for
// an OS error and the absolute and temporary directory texts.

#include <string>
#include <string_view>
#include <system_error>

#include "vm/value.h"

namespace ZevoStd {

// Throws JitThrow "<name>(): <the error's text>" at line.
[[noreturn]] void fail_fs(const char* name, const std::error_code& ec, int line);
// The same with the text of ENOENT.
[[noreturn]] void fail_not_found(const char* name, int line);

// The one string argument of a single-path builtin.
const std::string& one_path_arg(const char* name, const Value* args, int argc, int line);

// The lexical normal form of path made absolute against the current
// directory. An empty path sets EINVAL; a missing current directory sets
// its error. Returns "" whenever ec is set.
std::string path_absolute_text(std::string_view path, std::error_code& ec);

// The temporary directory (TMPDIR, else /tmp), ending in '/'. Sets ec when
// it is missing or not a directory.
std::string temp_dir_text(std::error_code& ec);

}  // namespace ZevoStd
