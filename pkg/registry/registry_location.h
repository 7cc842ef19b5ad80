#pragma once
// Where the registry is: an HTTP service named by ZEVO_REGISTRY_URL, else a
// local folder named by ZEVO_REGISTRY ("registry" by default). Everything
// is read afresh at every call.

#include <filesystem>
#include <string>

namespace ZevoPkg {

// ZEVO_REGISTRY_URL without its trailing slashes; empty: the folder is used.
std::string registry_url();
// ZEVO_REGISTRY_TOKEN, or empty (no Authorization header).
std::string registry_token();
// ZEVO_REGISTRY as given, or the relative folder "registry".
std::filesystem::path registry_root();

}  // namespace ZevoPkg
