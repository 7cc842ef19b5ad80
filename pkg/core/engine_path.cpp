/*
 * Tries a fixed order of places and returns the first hit as text; a non-empty environment value
 * wins before any file is looked at.
 */
#include "core/engine_path.h"

#include <system_error>

#include "core/host_text.h"
#include "platform/process_info.h"

namespace ZevoPkg {

namespace {

constexpr const char* kEngineNames[] = {"ZevoFinal", "ZevoEngine"};

// With the error_code form, a path that cannot be examined counts as absent instead of throwing.
bool present(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

}  // namespace

std::string find_engine_path(const std::string& env_value, const std::filesystem::path& own_folder) {
    if (!env_value.empty()) return env_value;
    // A bare name would be looked up along PATH, not here, so the relative
    // hit keeps its "./".
    for (const char* name : kEngineNames)
        if (present(name)) return std::string("./") + name;

    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    // Level 0 is the current folder, levels 1 to 4 its ancestors. If the current folder cannot be
    // read, the loop is skipped.
    for (int level = 0; !ec && level < 5; ++level) {
        for (const char* name : kEngineNames)
            if (present(dir / name)) return path_to_utf8(dir / name);
        const std::filesystem::path parent = dir.parent_path();
        // A root folder is its own parent, so the climb ends there.
        if (parent.empty() || parent == dir) break;
        dir = parent;
    }
    if (!own_folder.empty()) {
        for (const char* name : kEngineNames)
            if (present(own_folder / name)) return path_to_utf8(own_folder / name);
    }
    return kEngineNames[0];
}

std::string test_engine_path() {
    const std::filesystem::path self = zevo_current_executable_path();
    return find_engine_path(getenv_utf8("ZEVO_ENGINE"), self.parent_path());
}

}  // namespace ZevoPkg
