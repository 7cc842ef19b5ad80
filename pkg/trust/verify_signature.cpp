#include "trust/verify_signature.h"

#include <system_error>

#include "core/console_lines.h"

namespace ZevoPkg {

// Signatures are not part of this build: only the target is checked.
int run_verify_signature_command(const std::filesystem::path& folder, const std::filesystem::path&) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        err("verify requires a package directory");
        return 1;
    }
    err("signature verification is not available in this build");
    return 1;
}

}  // namespace ZevoPkg
