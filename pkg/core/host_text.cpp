#include "core/host_text.h"

#include "core/text.h"
#include "platform/environment.h"

namespace ZevoPkg {

std::string getenv_utf8(const std::string& name) { return zevo_env_get(name).value_or(""); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.string(); }

std::string path_to_generic_utf8(const std::filesystem::path& path) { return path.generic_string(); }

std::string project_name_from_cwd() {
    return normalize_name(std::filesystem::current_path().filename().string());
}

}  // namespace ZevoPkg
