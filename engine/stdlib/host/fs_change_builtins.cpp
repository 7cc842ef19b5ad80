// File-system changes: copying, moving and deleting files, removing whole
// trees and creating directories.

#include <filesystem>
#include <string>
#include <system_error>

#include "base/path_text.h"
#include "platform/file_move.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/host/fs_common.h"
#include "stdlib/host/path_rules.h"
#include "stdlib/host/remove_tree_guard.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

namespace fs = std::filesystem;

// The two paths and the overwrite flag (truth of argument 3, true when absent)
// of copy and move. Missing parents of the destination are created, with a
// failure leaving as a native error.
struct Transfer {
    fs::path from, to;
    bool overwrite;
};

// Shared front half of copy and move, so both check their arguments and prepare the destination in
// the same order.
Transfer transfer_args(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 2, 3, line);
    const std::string& from = need_str_ref(name, args[0], 0, line);
    const std::string& to = need_str_ref(name, args[1], 1, line);
    // System calls end a path at its first zero byte and would act on a shorter name, so such a
    // path is reported as missing.
    if (path_has_zero_byte(from) || path_has_zero_byte(to)) fail_not_found(name, line);
    // argc is tested first, so args[2] is not read when the flag was left out.
    Transfer t{fs_path_from_utf8(from), fs_path_from_utf8(to), argc < 3 || args[2].truthy()};
    // A bare name such as "b.txt" has no parent, and create_directories would be handed an empty
    // path.
    if (t.to.has_parent_path()) fs::create_directories(t.to.parent_path());
    return t;
}

Value b_file_copy(const char* self, const Value* args, int argc, int line) {
    const Transfer t = transfer_args(self, args, argc, line);
    std::error_code ec;
    // With copy_options::none an existing destination sets ec, so the script gets an error and not
    // a silent skip.
    fs::copy_file(t.from, t.to, t.overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
    if (ec) fail_fs(self, ec, line);
    return Value::boolean(true);
}

Value b_file_move(const char* self, const Value* args, int argc, int line) {
    const Transfer t = transfer_args(self, args, argc, line);
    std::error_code ec;
    // A missing source fails before the destination is touched.
    if (fs::symlink_status(t.from, ec).type() == fs::file_type::not_found) fail_not_found(self, line);
    if (t.overwrite) {
        // What stands at the destination goes first, unless it is the source
        // itself under another name: removing it would lose the data.
        const fs::file_status st = fs::status(t.to, ec);
        if (st.type() != fs::file_type::none && st.type() != fs::file_type::not_found &&
            !fs::equivalent(t.from, t.to, ec)) {
            // fs::remove takes an empty directory but reports an error for one with entries, so a
            // filled directory at the destination stops the move here.
            fs::remove(t.to, ec);
            if (ec) fail_fs(self, ec, line);
        }
    } else if (fs::is_directory(fs::symlink_status(t.to, ec))) {
        // symlink_status does not follow links, so a link to a directory is not refused here.
        // Other existing destinations are left to zevo_move_path, which is given the flag.
        fail_fs(self, std::make_error_code(std::errc::is_a_directory), line);
    }
    ec = zevo_move_path(fs_path_to_utf8(t.from), fs_path_to_utf8(t.to), t.overwrite);
    if (ec) fail_fs(self, ec, line);
    return Value::boolean(true);
}

Value b_file_delete(const char* self, const Value* args, int argc, int line) {
    const std::string& path = one_path_arg(self, args, argc, line);
    if (path_has_zero_byte(path)) return Value::boolean(false);
    std::error_code ec;
    // A missing file gives false without an error, the same answer as for a path with a zero byte.
    const bool removed = fs::remove(fs_path_from_utf8(path), ec);
    if (ec) fail_fs(self, ec, line);
    return Value::boolean(removed);
}

Value b_file_remove_tree(const char* self, const Value* args, int argc, int line) {
    const std::string& path = one_path_arg(self, args, argc, line);
    std::error_code cwd_error, ignored;
    const std::string cwd = fs_path_to_utf8(fs::current_path(cwd_error));
    const std::string temp = temp_dir_text(ignored);
    // The check gets the path as the script wrote it, and a refusal is thrown before anything else
    // is decided, with its text as the whole message. If the current directory could not be read,
    // an empty text is passed and cwd_error is kept for the report below.
    const RemoveTreeCheck check = check_remove_tree(path, cwd_error ? std::string() : cwd, temp);
    if (check.refusal) throw JitThrow(check.refusal, line);
    if (path_has_zero_byte(path)) return Value::number(0);
    if (check.target.empty()) fail_fs(self, cwd_error, line);
    const fs::path target = fs_path_from_utf8(check.target);
    std::error_code ec;
    // Links are followed, so a link whose target is gone counts as missing and gives 0.
    const fs::file_status st = fs::status(target, ec);
    if (st.type() == fs::file_type::not_found) return Value::number(0);
    if (st.type() == fs::file_type::none) {
        if (ec) fail_fs(self, ec, line);
        return Value::number(0);
    }
    // The count includes the target itself: a directory holding two files gives 3. On failure the
    // return value is the largest uintmax_t, so ec has to be tested before the count is used.
    const std::uintmax_t removed = fs::remove_all(target, ec);
    if (ec) fail_fs(self, ec, line);
    return Value::number(static_cast<double>(removed));
}

Value b_mkdir(const char* self, const Value* args, int argc, int line) {
    const std::string& path = one_path_arg(self, args, argc, line);
    if (path_has_zero_byte(path)) fail_not_found(self, line);
    std::error_code ec;
    // Missing parents are made as well. A directory that already exists gives false, not an error.
    const bool made = fs::create_directories(fs_path_from_utf8(path), ec);
    if (ec) fail_fs(self, ec, line);
    return Value::boolean(made);
}

// An alias repeats the main name and the function, so renaming or replacing a builtin means
// changing both rows.
constexpr BuiltinEntry kEntries[] = {
    named<"file_copy", b_file_copy>("file_copy(src, dst, [overwrite])",
        "Copies a file."),
    alias<"copy_file", "file_copy", b_file_copy>(),
    named<"file_move", b_file_move>("file_move(src, dst, [overwrite])",
        "Moves or renames a file."),
    alias<"move_file", "file_move", b_file_move>(),
    named<"file_delete", b_file_delete>(),
    alias<"delete_file", "file_delete", b_file_delete>(),
    named<"file_remove_tree", b_file_remove_tree>("file_remove_tree(path)",
        "Deletes a file or directory tree and returns how many entries were removed."),
    alias<"remove_tree", "file_remove_tree", b_file_remove_tree>(),
    named<"mkdir", b_mkdir>(),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> fs_change_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
