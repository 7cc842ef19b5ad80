/*
 * Turns three environment variables into the registry's address, token and folder.
 */
#include "registry/registry_location.h"

#include "core/host_text.h"

namespace ZevoPkg {

std::string registry_url() {
    // A value made of slashes alone ends up empty, and so selects the local folder.
    std::string url = getenv_utf8("ZEVO_REGISTRY_URL");
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string registry_token() { return getenv_utf8("ZEVO_REGISTRY_TOKEN"); }

std::filesystem::path registry_root() {
    const std::string root = getenv_utf8("ZEVO_REGISTRY");
    return root.empty() ? std::filesystem::path("registry") : std::filesystem::path(root);
}

}  // namespace ZevoPkg
