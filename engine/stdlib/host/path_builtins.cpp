// Path builtins: taking paths apart, joining and normalising them as text,
// and the current, home and temporary directories.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/path_text.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/host/fs_common.h"
#include "stdlib/host/path_rules.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

namespace fs = std::filesystem;

// Copies the view into an owned string. The path_rules functions return views into the argument's
// own text, so the result must not keep pointing there.
Value text_value(std::string_view s) { return Value::string(std::string(s)); }

Value b_path_basename(const char* self, const Value* args, int argc, int line) {
    return text_value(path_file_name(one_path_arg(self, args, argc, line)));
}

// The parent can be empty text: "a" has none, while "/a" gives "/" and "a/b/" gives "a/b", because
// a trailing separator counts as an empty last element.
Value b_path_dirname(const char* self, const Value* args, int argc, int line) {
    return text_value(path_parent(one_path_arg(self, args, argc, line)));
}

Value b_path_ext(const char* self, const Value* args, int argc, int line) {
    return text_value(path_extension(one_path_arg(self, args, argc, line)));
}

Value b_path_stem(const char* self, const Value* args, int argc, int line) {
    return text_value(path_stem(one_path_arg(self, args, argc, line)));
}

Value b_path_normalize(const char* self, const Value* args, int argc, int line) {
    return Value::string(path_lexically_normal(one_path_arg(self, args, argc, line)));
}

// Unlike path_normalize this can fail, since making a path absolute reports through ec; the
// failure is raised under the builtin's own name.
Value b_path_abs(const char* self, const Value* args, int argc, int line) {
    const std::string& path = one_path_arg(self, args, argc, line);
    std::error_code ec;
    std::string out = path_absolute_text(path, ec);
    if (ec) fail_fs(self, ec, line);
    return Value::string(std::move(out));
}

// Both sides are resolved through the links and folders that exist, the
// rest appended as text; a path holding a zero byte resolves as text only.
fs::path weakly_canonical_of(const std::string& text, std::error_code& ec) {
    // This branch leaves ec untouched, so a caller must pass one that holds no earlier error.
    if (path_has_zero_byte(text)) return fs_path_from_utf8(path_lexically_normal(text));
    return fs::weakly_canonical(fs_path_from_utf8(path_with_slashes(text)), ec);
}

// Brings both paths to resolved form first and compares them as text afterwards, so a link and its
// target count as the same place. With target /a/b/c and base /a/d the result is "../b/c".
Value b_path_relative(const char* self, const Value* args, int argc, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    std::error_code ec;
    std::string base;
    // Only a missing base reads the current directory, so a call with an explicit base does not
    // depend on that lookup.
    if (argc == 2) {
        base = need_str(self, args[1], 1, line);
    } else {
        base = fs_path_to_utf8(fs::current_path(ec));
        if (ec) fail_fs(self, ec, line);
    }
    const fs::path target = weakly_canonical_of(path, ec);
    // Tested before ec is used again: the second resolution could overwrite the first error, or
    // leave it standing for the wrong path.
    if (ec) fail_fs(self, ec, line);
    const fs::path from = weakly_canonical_of(base, ec);
    if (ec) fail_fs(self, ec, line);
    return Value::string(fs_path_to_utf8(target.lexically_relative(from)));
}

// Folds the parts from left to right through path_append, so an absolute part discards what came
// before: "a", "/b", "c" gives "/b/c". The result is not normalised, and "." or ".." stay in it.
Value b_path_join(const char*, const Value* args, int argc, int) {
    const Value* parts = args;
    std::size_t count = static_cast<std::size_t>(argc);
    // A single array argument supplies the parts itself; with two or more arguments an array is
    // just another part and goes through to_str. An empty array gives empty text.
    if (argc == 1 && args[0].is_arr()) {
        const GCArray* arr = args[0].as_array();
        parts = arr->elements.data();
        count = arr->elements.size();
    }
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string part = parts[i].to_str();
        // Leading empty parts vanish because the next part replaces them, but an empty part after
        // "a" still appends the separator and gives "a/".
        out = out.empty() ? part : path_append(out, part);
    }
    return Value::string(std::move(out));
}

Value b_path_separator(const char*, const Value*, int, int) {
    return Value::string("/");
}

// Arguments are accepted and ignored.
Value b_cwd(const char* self, const Value*, int, int line) {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) fail_fs(self, ec, line);
    return Value::string(fs_path_to_utf8(here));
}

// Read at every call, so a variable the script set just before is seen.
Value b_home_dir(const char*, const Value*, int, int) {
    // A variable that is set but empty counts as unset, so the search moves on to the next one.
    const auto set = [](const char* name) -> const char* {
        const char* v = std::getenv(name);
        return v && *v ? v : nullptr;
    };
    if (const char* home = set("HOME")) return Value::string(home);
    if (const char* profile = set("USERPROFILE")) return Value::string(profile);
    const char* drive = set("HOMEDRIVE");
    const char* rest = set("HOMEPATH");
    // The two halves are useful only together, such as "C:" and "\Users\x", so one without the
    // other falls through to empty text and not to an error.
    if (drive && rest) return Value::string(std::string(drive) + rest);
    return Value::string("");
}

Value b_temp_dir(const char* self, const Value*, int, int line) {
    std::error_code ec;
    std::string out = temp_dir_text(ec);
    if (ec) fail_fs(self, ec, line);
    return Value::string(std::move(out));
}

// The numbers after a function are its argument bounds, with -1 for no upper limit.
// b_path_relative relies on its 1 and 2: it reads args[0] unchecked and takes any count other than
// 2 to mean that no base was given.
constexpr BuiltinEntry kEntries[] = {
    named<"path_basename", b_path_basename>("path_basename(path)",
        "Returns the last segment of a path."),
    named<"path_dirname", b_path_dirname>("path_dirname(path)",
        "Returns the parent part of a path."),
    named<"path_ext", b_path_ext>("path_ext(path)",
        "Returns the extension of a path with its dot, or empty text."),
    named<"path_stem", b_path_stem>("path_stem(path)",
        "Returns the file name of a path without its extension."),
    named<"path_normalize", b_path_normalize>("path_normalize(path)",
        "Resolves dot segments and repeated separators of a path without touching the disk."),
    named<"path_abs", b_path_abs>("path_abs(path)",
        "Returns the absolute, normalized form of a path."),
    named<"path_relative", b_path_relative, 1, 2>("path_relative(path, [base])",
        "Returns a path relative to a base, the current directory by default."),
    named<"path_join", b_path_join, 1, -1>("path_join(part, ...)",
        "Joins path segments using the host platform separator."),
    named<"path_separator", b_path_separator, 0, 0>("path_separator()",
        "Returns the host platform's path separator."),
    named<"cwd", b_cwd>(),
    named<"home_dir", b_home_dir, 0, 0>("home_dir()",
        "Returns the user's home directory."),
    named<"temp_dir", b_temp_dir, 0, 0>("temp_dir()",
        "Returns the temporary directory."),
};

}  // namespace

// The span points at the constant table, which has static storage, so it stays valid for the whole
// run.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> path_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
