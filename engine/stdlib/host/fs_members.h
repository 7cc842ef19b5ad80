/*
 * Ties each member name of the script module `fs` to the name of the builtin that runs it, with a
 * usage text for the members offered by completion. The rows `remove` and `delete_tree` carry no
 * usage text and lead to the same builtins as `delete` and `remove_tree`. The tie is by text
 * alone, so renaming a builtin in its own table means changing its row here too.
 */
#pragma once
// The members of `fs` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// The array takes its size from the rows, so adding one needs no count, and inline lets all
// including sources share a single table.
inline constexpr auto kFs = std::to_array<ModuleMember>({
    {"read", "file_read", "fs.read(path)"},
    {"write", "file_write", "fs.write(path, content)"},
    {"read_json", "file_read_json", "fs.read_json(path)"},
    {"write_json", "file_write_json", "fs.write_json(path, value)"},
    {"read_bytes", "file_read_bytes", "fs.read_bytes(path)"},
    {"write_bytes", "file_write_bytes", "fs.write_bytes(path, bytes)"},
    {"sha256", "file_sha256", "fs.sha256(path)"},
    {"append", "file_append", "fs.append(path, content)"},
    {"exists", "file_exists", "fs.exists(path)"},
    {"delete", "file_delete", "fs.delete(path)"},
    {"remove_tree", "file_remove_tree", "fs.remove_tree(path)"},
    {"list", "file_list", "fs.list(path)"},
    {"walk", "file_walk", "fs.walk(path, [extension])"},
    {"glob", "file_glob", "fs.glob(pattern)"},
    {"mkdir", "mkdir", "fs.mkdir(path)"},
    {"cwd", "cwd", "fs.cwd()"},
    {"join", "path_join", "fs.join(part, ...)"},
    {"basename", "path_basename", "fs.basename(path)"},
    {"dirname", "path_dirname", "fs.dirname(path)"},
    {"ext", "path_ext", "fs.ext(path)"},
    {"stem", "path_stem", "fs.stem(path)"},
    {"normalize", "path_normalize", "fs.normalize(path)"},
    {"abs", "path_abs", "fs.abs(path)"},
    {"relative", "path_relative", "fs.relative(path, [base])"},
    {"is_dir", "file_is_dir", "fs.is_dir(path)"},
    {"is_file", "file_is_file", "fs.is_file(path)"},
    {"info", "file_info", "fs.info(path)"},
    {"size", "file_size", "fs.size(path)"},
    {"copy", "file_copy", "fs.copy(src, dst, [overwrite])"},
    {"move", "file_move", "fs.move(src, dst, [overwrite])"},
    {"lines", "file_lines", "fs.lines(path)"},
    {"remove", "file_delete"},
    {"delete_tree", "file_remove_tree"},
});

}  // namespace ZevoStd::members
