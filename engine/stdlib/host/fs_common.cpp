/*
 * Gives the file-system builtins one way to raise OS errors and to get absolute and temporary
 * directory texts. The fail helpers throw, while the two text helpers report through ec and return
 * an empty string, which leaves the choice of throwing to the caller.
 */
#include "stdlib/host/fs_common.h"

#include <cerrno>
#include <filesystem>

#include "base/path_text.h"
#include "stdlib/core/checkers.h"
#include "stdlib/host/path_rules.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

void fail_fs(const char* name, const std::error_code& ec, int line) {
    std::string msg = name;
    msg += "(): ";
    msg += ec.message();
    throw JitThrow(std::move(msg), line);
}

void fail_not_found(const char* name, int line) {
    fail_fs(name, std::make_error_code(std::errc::no_such_file_or_directory), line);
}

const std::string& one_path_arg(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    return need_str_ref(name, args[0], 0, line);
}

std::string path_absolute_text(std::string_view path, std::error_code& ec) {
    // The branch for absolute paths makes no call that resets ec, so an old error would survive
    // without this.
    ec.clear();
    if (path.empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    if (path_is_absolute(path)) return path_lexically_normal(path);
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) return {};
    return path_lexically_normal(path_append(fs_path_to_utf8(here), path));
}

std::string temp_dir_text(std::error_code& ec) {
    std::string out = fs_path_to_utf8(std::filesystem::temp_directory_path(ec));
    if (ec) return {};
    // "/tmp" becomes "/tmp/", while "/" stays as it is.
    if (out.empty() || out.back() != '/') out.push_back('/');
    return out;
}

}  // namespace ZevoStd
