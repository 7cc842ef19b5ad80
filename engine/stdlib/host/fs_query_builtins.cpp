// File-system queries on single paths: existence, kind, size and the
// information dictionary.

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/host/fs_common.h"
#include "stdlib/host/path_rules.h"
#include "base/path_text.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

namespace fs = std::filesystem;

// The status behind links; a path holding a zero byte is not found.
fs::file_status status_of(const std::string& path, std::error_code& ec) {
    // Tested first because the system call would stop at the zero byte and describe a shorter
    // path. ec is set beside not_found, so kind_test throws, while b_file_info carries on and
    // reports that the path does not exist.
    if (path_has_zero_byte(path)) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return fs::file_status(fs::file_type::not_found);
    }
    return fs::status(fs_path_from_utf8(path), ec);
}

Value b_file_exists(const char* self, const Value* args, int argc, int line) {
    const std::string& path = one_path_arg(self, args, argc, line);
    // Answered without a system call, in the same way as a missing file.
    if (path_has_zero_byte(path)) return Value::boolean(false);
    // Any failure but "not found" leaves as a native error.
    return Value::boolean(fs::status(fs_path_from_utf8(path)).type() != fs::file_type::not_found);
}

template <fs::file_type kKind>
Value kind_test(const char* name, const Value* args, int argc, int line) {
    const std::string& path = one_path_arg(name, args, argc, line);
    std::error_code ec;
    const fs::file_status st = status_of(path, ec);
    // fs::status sets ec for a missing path too, so the script gets an error and not false. Since
    // links are followed, a link to a directory counts as a directory.
    if (ec) fail_fs(name, ec, line);
    return Value::boolean(st.type() == kKind);
}

Value b_file_is_dir(const char* self, const Value* args, int argc, int line) {
    return kind_test<fs::file_type::directory>(self, args, argc, line);
}

Value b_file_is_file(const char* self, const Value* args, int argc, int line) {
    return kind_test<fs::file_type::regular>(self, args, argc, line);
}

Value b_file_size(const char* self, const Value* args, int argc, int line) {
    const std::string& path = one_path_arg(self, args, argc, line);
    if (path_has_zero_byte(path)) fail_not_found(self, line);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(fs_path_from_utf8(path), ec);
    // On failure file_size returns the largest uintmax_t, so ec decides before the value is
    // converted.
    if (ec) fail_fs(self, ec, line);
    return Value::number(static_cast<double>(size));
}

Value text_value(std::string_view s) { return Value::string(std::string(s)); }

Value b_file_info(const char* self, const Value* args, int argc, int line) {
    const std::string& path = one_path_arg(self, args, argc, line);
    std::error_code ec;
    const fs::file_status st = status_of(path, ec);
    // Type none with ec set means the query itself failed. A missing path has type not_found,
    // passes this test and still gets a full dictionary.
    if (st.type() == fs::file_type::none && ec) fail_fs(self, ec, line);
    const bool exists = st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
    const bool is_file = st.type() == fs::file_type::regular;
    const bool is_dir = st.type() == fs::file_type::directory;
    // p is used only when is_file or exists holds, and both are false for a path with a zero byte.
    const fs::path p = fs_path_from_utf8(path);

    GCDict* d = GC::allocate<GCDict>();
    auto& e = d->entries;
    e["path"] = text_value(path);
    // ec may still hold the not-found error from status_of. path_absolute_text clears it, and the
    // later file-system calls set it anew, so each key depends on its own call alone.
    const std::string absolute = path_absolute_text(path, ec);
    // An empty path, or a relative one with no readable current directory, has no absolute form
    // and gives nil.
    e["absolute"] = ec ? Value::nil() : Value::string(absolute);
    // The name parts are taken from the text alone, so they are filled in for a missing path as
    // well.
    e["name"] = text_value(path_file_name(path));
    e["dir"] = text_value(path_parent(path));
    e["ext"] = text_value(path_extension(path));
    e["stem"] = text_value(path_stem(path));
    e["exists"] = Value::boolean(exists);
    e["is_file"] = Value::boolean(is_file);
    e["is_dir"] = Value::boolean(is_dir);
    // Stays nil for directories and missing paths, and also when the file disappears between the
    // status query and this one. The key is present in each case, so scripts need not test for it.
    Value size = Value::nil();
    if (is_file) {
        const std::uintmax_t n = fs::file_size(p, ec);
        if (!ec) size = Value::number(static_cast<double>(n));
    }
    e["size"] = size;
    Value modified = Value::nil();
    if (exists) {
        const fs::file_time_type when = fs::last_write_time(p, ec);
        if (!ec) {
            // The file clock may count from an epoch of its own, so to_sys converts to system time
            // first. The result is whole seconds since 1970, with the fraction dropped: 12.9 s
            // becomes 12.
            const auto since_epoch = std::chrono::file_clock::to_sys(when).time_since_epoch();
            modified = Value::number(
                static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count()));
        }
    }
    e["modified"] = modified;
    return Value::object(d);
}

// A builtin needs a row here to be part of the list that fs_query_builtin_entries hands out; rows
// with a usage text also carry a one-line description.
constexpr BuiltinEntry kEntries[] = {
    named<"file_exists", b_file_exists>(),
    alias<"exists", "file_exists", b_file_exists>(),
    named<"file_is_dir", b_file_is_dir>("file_is_dir(path)",
        "Checks whether a path is a directory; a missing path is an error."),
    alias<"is_dir", "file_is_dir", b_file_is_dir>(),
    named<"file_is_file", b_file_is_file>("file_is_file(path)",
        "Checks whether a path is a regular file; a missing path is an error."),
    alias<"is_file", "file_is_file", b_file_is_file>(),
    named<"file_size", b_file_size>("file_size(path)",
        "Returns the size of a file in bytes."),
    named<"file_info", b_file_info>("file_info(path)",
        "Returns the name parts, existence, type, size and modification time of a path."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> fs_query_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
