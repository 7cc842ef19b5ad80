/*
 * Handles the two ends of replacing a file, with the actual writing left to the caller in between.
 * The first function hands over a writer that the caller owns, fills and closes; the second takes
 * it back by reference and publishes the result. No state is kept here, so both calls must be
 * given the same target.
 */
#include "stdlib/autograd/files/tensor_file_commit.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

std::unique_ptr<AtomicFileWriter> tensor_file_open_temp(const std::string& target, std::string_view name,
                                                        int32_t line) {
    namespace fs = std::filesystem;
    const fs::path path(target);
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) ag_fail(name, "(): cannot create parent directory: " + ec.message(), line);
    }
    try {
        return std::make_unique<AtomicFileWriter>(target);
    } catch (const std::system_error& e) {
        if (e.code().value() == EEXIST) ag_fail(name, "(): cannot create a unique temporary path", line);
        ag_fail(name, "(): cannot open temporary file", line);
    }
}

void tensor_file_commit(AtomicFileWriter& file, const std::string& target, std::string_view name, int32_t line) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so a link is seen as itself and not as the file it
    // points to. A target that does not exist yet is the normal first save and passes both tests.
    const fs::file_status st = fs::symlink_status(target, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        ag_fail(name, "(): cannot inspect target: " + ec.message(), line);
    }
    if (!ec && fs::exists(st)) {
        if (fs::is_symlink(st)) ag_fail(name, "(): refusing to replace a symlink", line);
        if (!fs::is_regular_file(st)) ag_fail(name, "(): target must be a regular file", line);
    }
    if (const int err = file.replace_target()) {
        ag_fail(name, "(): atomic commit failed (errno " + std::to_string(err) + ": " + std::strerror(err) + ")",
                line);
    }
}

}  // namespace ZevoStd
