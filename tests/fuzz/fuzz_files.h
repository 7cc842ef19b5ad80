// Shared by the fuzz targets that read files: scratch folders made once per
// process and removed when it exits, file writing, and the report of a
// broken invariant.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

// A fresh folder named zevo_<name>_XXXXXX under $TMPDIR (or /tmp); it goes
// with the process (libFuzzer ends through exit).
inline std::string fuzz_make_scratch(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zevo_" + name + "_XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    // Never destroyed, so the exit handler can still read it.
    static std::vector<std::string>& made = *new std::vector<std::string>;
    if (made.empty())
        std::atexit([] {
            for (const std::string& dir : made) {
                std::error_code ec;
                std::filesystem::remove_all(dir, ec);
            }
        });
    made.push_back(pattern);
    return pattern;
}

// The bytes as the file's whole content (no fsync: scratch files only).
inline void fuzz_put_file(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
}

[[noreturn]] inline void fuzz_violated(const char* what, const std::string& detail) {
    std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
    std::abort();
}
