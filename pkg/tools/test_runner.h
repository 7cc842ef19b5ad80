#pragma once
// The package test run, also the test stage of the gate pipelines: it
// prints what the command prints and keeps no state, changes no folder and
// never exits. (cmd_test, the command-line entry, is in core/commands.h.)

#include <filesystem>

namespace ZevoPkg {

// 0 when tests were found, all passed and every report was written. An
// empty `junit`: no JUnit file.
int run_package_tests(const std::filesystem::path& root, const std::filesystem::path& report,
                      const std::filesystem::path& junit, bool jit);

}  // namespace ZevoPkg
