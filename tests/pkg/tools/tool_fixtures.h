#pragma once
// What the doctor and dashboard tests stand up around zevopkg: a private
// copy of the program (so nothing beside the built one is found), and
// folders of stand-in programs to put on PATH.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "pkg_test_support.h"

namespace pkg_test {

// An executable script at `path` (parent folders made).
inline void write_program(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// zevopkg linked (copied when that fails) into `dir`, alone in its folder.
inline std::filesystem::path private_zevopkg(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const std::filesystem::path copy = dir / "zevopkg";
    std::error_code ec;
    if (std::filesystem::exists(copy, ec)) return copy;
    std::filesystem::create_hard_link(ZEVOPKG_BINARY, copy, ec);
    if (ec) std::filesystem::copy_file(ZEVOPKG_BINARY, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

}  // namespace pkg_test
