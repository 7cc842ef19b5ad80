/*
 * Answers the doctor's questions about programs by looking at files along PATH, without starting
 * any of them. One PATH walk serves both uses: command_available stops it at the first match and
 * asks only whether there was one, while doctor_command_sources lets it run to the end and keeps
 * the order. The compiler and PowerShell lookups are ordered tries over command_available. Nothing
 * is kept between calls, so each lookup reads PATH afresh.
 */
#include "tools/doctor_probes.h"

#include <algorithm>
#include <system_error>

#include "base/path_lookup.h"
#include "core/host_text.h"
#include "core/text.h"
#include "platform/environment.h"
#include "platform/private_dir.h"
#include "platform/process_info.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Names that could never be a program on PATH and would only ever be shell
// syntax are not looked up at all.
bool refused_name(const std::string& name) {
    return name.empty() || name.find_first_of("\"&|<>\r\n") != std::string::npos;
}

// A folder can carry execute permission too, so the regular-file test is needed beside the
// permission test.
bool executable_file(const fs::path& candidate) {
    std::error_code ec;
    return fs::is_regular_file(candidate, ec) && zevo_is_executable(path_to_utf8(candidate));
}

// Every match in PATH order; `first_only` stops at the first.
std::vector<std::string> path_matches(const std::string& name, bool first_only) {
    std::vector<std::string> found;
    if (refused_name(name)) return found;
    const std::string path = zevo_env_get("PATH").value_or("");
    if (path.empty()) return found;
    for (const std::string& entry : ZevoStd::split_path_list(path)) {
        std::error_code ec;
        // An empty entry is the current folder, as a shell reads it.
        const fs::path dir = entry.empty() ? fs::current_path(ec) : fs::path(entry);
        // A current folder that cannot be read skips only this entry; the walk goes on.
        if (ec) continue;
        const fs::path candidate = dir / name;
        if (!executable_file(candidate)) continue;
        fs::path full = fs::absolute(candidate, ec);
        if (ec) full = candidate;
        const std::string text = path_to_utf8(full.lexically_normal());
        // Duplicates are compared as normalized text: the PATH entries /usr/bin and /usr/./bin
        // both give /usr/bin/zevo, which is kept once. Symbolic links are not resolved, so a
        // linked folder counts as another match.
        if (std::find(found.begin(), found.end(), text) == found.end()) found.push_back(text);
        if (first_only) break;
    }
    return found;
}

}  // namespace

bool command_available(const std::string& name) { return !path_matches(name, true).empty(); }

std::string doctor_first_available_command(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (command_available(name)) return name;
    return "";
}

std::string doctor_powershell_command() { return doctor_first_available_command({"pwsh", "powershell"}); }

std::vector<std::string> doctor_command_sources(const std::string& name) { return path_matches(name, false); }

bool doctor_source_looks_like_zevo_command(const std::string& source) {
    if (source.empty()) return false;
    const fs::path path(source);
    const std::string file = lowercase_copy(path_to_utf8(path.filename()));
    for (const char* engine : {"zevofinal.exe", "zevofinal", "zevoengine.exe", "zevoengine"})
        if (file == engine) return true;
    // A launcher with a name of its own can pass only through its neighbours: /opt/z/bin/zevo is
    // accepted when /opt/z/bin/ZevoFinal exists.
    const fs::path parent = path.parent_path();
    if (parent.empty()) return false;
    for (const char* engine : {"ZevoFinal", "ZevoEngine"}) {
        std::error_code ec;
        if (fs::exists(parent / engine, ec)) return true;
    }
    return false;
}

fs::path current_executable_dir() {
    const std::string self = zevo_current_executable_path();
    return self.empty() ? fs::path() : fs::path(self).parent_path();
}

}  // namespace ZevoPkg
