/*
 * Turns script values and paths into checked native ones and carries an output file from temporary
 * to committed. The value readers keep no state and report a wrong value through nn_fail. For
 * output, the guard's constructor makes the parent folder and then the temporary, the caller
 * writes through stream(), and tokdata_commit_file inspects the target before asking the writer to
 * commit. The guard owns that writer throughout.
 */
#include "stdlib/nn/tokdata_common.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "base/path_text.h"
#include "platform/atomic_file.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/nn/nn_errors.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr std::size_t kMaxPathBytes = 32768;

void prepare_parent(const char* name, const std::string& target, int line) {
    const std::filesystem::path parent = fs_path_from_utf8(target).parent_path();
    // A bare file name such as "out.bin" has an empty parent, so there is no folder to make.
    if (parent.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) nn_fail(name, "cannot create parent directory: " + ec.message(), line);
}

}  // namespace

std::uint64_t tokdata_safe_integer(const char* name, const Value& v, std::string_view field, std::uint64_t min,
                                   std::uint64_t max, int line) {
    if (!v.is_num()) nn_fail(name, std::string(field) + " must be a number", line);
    const double d = v.as_num();
    if (!std::isfinite(d) || d < static_cast<double>(min) || d > static_cast<double>(max) || std::floor(d) != d) {
        nn_fail(name,
                std::string(field) + " must be an integer from " + std::to_string(min) + " to " + std::to_string(max),
                line);
    }
    return static_cast<std::uint64_t>(trunc_to_i64(d));  // whole, at most 2^53; -0 gives 0
}

const Value* tokdata_dict_find(const GCDict* dict, std::string_view key) {
    if (!dict) return nullptr;
    auto it = dict->entries.find(std::string(key));
    return it == dict->entries.end() ? nullptr : &it->second;
}

bool tokdata_option_bool(const char* name, const GCDict* dict, std::string_view key, bool fallback, int line) {
    const Value* v = tokdata_dict_find(dict, key);
    if (!v) return fallback;
    if (!v->is_bool()) nn_fail(name, "option " + std::string(key) + " must be a bool", line);
    return v->as_bool();
}

void tokdata_validate_path(const char* name, const std::string& path, int line) {
    if (path.empty() || path.size() > kMaxPathBytes || path.find('\0') != std::string::npos)
        nn_fail(name, "invalid path", line);
}

std::string tokdata_hex64(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the last digit backwards, four bits per step: 255 gives f, f, then fourteen
    // zeros, so leading zeros stay and the width is fixed at 16.
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return out;
}

TokDataTempGuard::TokDataTempGuard(const char* name, const std::string& target, const char* open_failure, int line)
    : target_(target) {
    // This has to come first, as the temporary is created in that folder.
    prepare_parent(name, target, line);
    try {
        writer_ = std::make_unique<AtomicFileWriter>(target, AtomicNewFileMode::plain_create);
    } catch (const std::runtime_error&) {
        nn_fail(name, open_failure, line);
    }
}

// Defaulted here rather than in the header, which only forward-declares AtomicFileWriter;
// unique_ptr needs the complete type to delete it.
TokDataTempGuard::~TokDataTempGuard() = default;

std::ostream& TokDataTempGuard::stream() { return writer_->stream(); }

const std::string& TokDataTempGuard::temp_path() const { return writer_->temp_path(); }

void tokdata_commit_file(const char* name, TokDataTempGuard& temp, int line) {
    std::error_code ec;
    // symlink_status looks at the link itself and not at what it points to; status() would follow
    // it and the symlink test below could not succeed.
    const std::filesystem::file_status st = std::filesystem::symlink_status(fs_path_from_utf8(temp.target_), ec);
    // The type is tested before ec because a library may set ec for a missing target too, and that
    // is the ordinary case of a new file.
    if (st.type() != std::filesystem::file_type::not_found) {
        if (ec) nn_fail(name, "cannot inspect target: " + ec.message(), line);
        if (std::filesystem::is_symlink(st)) nn_fail(name, "refusing to replace a symlink", line);
        if (!std::filesystem::is_regular_file(st)) nn_fail(name, "target must be a regular file", line);
    }
    try {
        temp.writer_->commit();
    } catch (const std::system_error& e) {
        const int err = e.code().value();
        nn_fail(name, "atomic commit failed (errno " + std::to_string(err) + ": " + e.code().message() + ")", line);
    }
}

}  // namespace ZevoStd
