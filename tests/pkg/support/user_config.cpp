// The suite never sees the developer's own zevo configuration (a key in
// ~/.config/zevo/keys would make every signature check anchored): before
// any test runs, XDG_CONFIG_HOME names an empty folder of this process,
// inherited by every zevopkg the tests start.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct UserConfigFolder {
    std::filesystem::path folder;
    pid_t owner = ::getpid();  // a forked child that exits leaves it alone
    UserConfigFolder() {
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec) / ("zevo_pkg_config_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder, ec);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~UserConfigFolder() {
        if (::getpid() != owner) return;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const UserConfigFolder user_config;

}  // namespace
