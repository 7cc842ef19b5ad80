/*
 * Resolves a program name to an absolute path by testing candidate files. A name with a separator
 * is tested directly; any other name is joined to each PATH entry in turn, and the first regular
 * file wins. Both routes end in regular_file_at, which reports a miss as nullopt, turned into an
 * empty string for the caller.
 */
#include "base/path_lookup.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/path_text.h"
#include "platform/environment.h"

namespace ZevoStd {

namespace fs = std::filesystem;

namespace {

// The first suffixed candidate that is a regular file (links followed), as
// an absolute, normal path text.
std::optional<std::string> regular_file_at(const fs::path& base, const std::vector<std::string>& suffixes) {
    for (const std::string& suffix : suffixes) {
        const fs::path candidate = fs_path_from_utf8(fs_path_to_utf8(base) + suffix);
        std::error_code ec;
        const fs::file_status st = fs::status(candidate, ec);
        // A missing or unreadable candidate is just a miss, so the search goes on without
        // throwing.
        if (ec || !fs::is_regular_file(st)) continue;
        fs::path full = fs::absolute(candidate, ec);
        if (ec) full = candidate;
        return fs_path_to_utf8(full.lexically_normal());
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> split_path_list(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each piece ends before a colon and the rest is pushed after the loop, so "a::b" gives "a",
    // "" and "b", and a trailing colon gives a last empty piece.
    for (std::size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', start)) {
        out.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

std::vector<std::string> executable_suffixes_for(const std::string&) { return {std::string()}; }

std::string find_command_on_path(const std::string& name) {
    if (name.empty()) return "";
    const std::vector<std::string> suffixes = executable_suffixes_for(name);
    if (name.find_first_of("/\\") != std::string::npos) {
        // A backslash is a separator in script paths too.
        std::string own = name;
        for (char& c : own) {
            if (c == '\\') c = '/';
        }
        return regular_file_at(fs_path_from_utf8(own), suffixes).value_or("");
    }
    const std::optional<std::string> path = zevo_env_get("PATH");
    if (!path || path->empty()) return "";
    const fs::path program = fs_path_from_utf8(name);
    for (const std::string& entry : split_path_list(*path)) {
        fs::path base;
        if (entry.empty()) {
            std::error_code ec;
            base = fs::current_path(ec);
            // If the current directory cannot be read, only this entry is skipped.
            if (ec) continue;
            base /= program;
        } else {
            base = fs_path_from_utf8(entry) / program;
        }
        if (auto found = regular_file_at(base, suffixes)) return *found;
    }
    return "";
}

}  // namespace ZevoStd
