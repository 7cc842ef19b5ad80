#pragma once
// check and format: the engine's checker and formatter run over every
// source of a package, one engine process per file. The workers print what
// the commands print and keep no state, change no folder and never exit, so
// the gate pipelines call them in process. (cmd_check and cmd_format, the
// command-line entries, are in core/commands.h.)

#include <filesystem>
#include <string>

namespace ZevoPkg {

// 0 when every file type-checks, else 1. An empty path: the current folder;
// an empty report path: no report.
int run_check_command(const std::string& path_text, const std::filesystem::path& report_path, bool strict);
// Strict, no report.
int cmd_check_path(const std::string& path_text);

// Write mode rewrites the files in place; check mode only verifies them.
int run_format_command(const std::string& path_text, const std::filesystem::path& report_path, bool check);
// Check mode, no report.
int cmd_format_check_path(const std::string& path_text);

}  // namespace ZevoPkg
