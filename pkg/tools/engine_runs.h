#pragma once
// One engine run, as every runner does it: the engine started from an
// argument vector (never a shell, so a file name is only ever a file name),
// its standard output and standard error merged into one capture (with the
// engine's own colours off), and the wall time taken.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

struct EngineRun {
    int status = -1;               // exit code, 128 + signal, or -1 when it could not start
    std::int64_t duration_ms = 0;  // whole milliseconds, truncated
    std::string output;            // everything it wrote, byte for byte
};

// argv[0] is the engine text test_engine_path returned. A `working_dir`
// (empty: the current one) needs argv[0] absolute or a bare name.
EngineRun run_engine(const std::vector<std::string>& argv, const std::string& working_dir = {});

// The file's path below `base` (both made weakly canonical first); the path
// as listed when that cannot be computed or comes out empty.
std::filesystem::path relative_name(const std::filesystem::path& file, const std::filesystem::path& base);

// A path as a child program's argument: one that begins with a dash gets
// "./" before it, so it is not read as an option.
std::string argument_path(const std::filesystem::path& path);

}  // namespace ZevoPkg
