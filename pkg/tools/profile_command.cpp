// zevopkg profile: the package's main script under the engine's profiler,
// its text report on the console or its JSON profile in a file.
#include <iostream>

#include "core/console_lines.h"
#include "core/host_text.h"
#include "tools/main_script.h"

namespace ZevoPkg {

namespace {

constexpr MainScriptCommand kProfile = {
    "profile", "Usage:\n  zevopkg profile [package-path] [--json profile.json] [--no-jit] [--] [args...]\n",
    "--profile-json"};

}  // namespace

int cmd_profile(const Args& args) {
    MainScriptOptions options;
    const int early = read_main_script_options(args, kProfile, options);
    if (early >= 0) return early;
    MainScript main;
    if (!find_main_script(kProfile, options, main)) return 1;

    const std::vector<std::string> profile = main.json.empty()
                                                 ? std::vector<std::string>{"--profile"}
                                                 : std::vector<std::string>{"--profile-json", path_to_utf8(main.json)};
    std::string output;
    const int status = run_main_script(main, main_script_argv(main, options, profile), output);
    std::cout << output;
    if (status != 0) {
        err("package profile failed with exit code " + std::to_string(status));
        return 1;
    }
    ok("profiled package main: " + path_to_generic_utf8(main.script));
    if (!main.json.empty()) ok("profile JSON: " + path_to_generic_utf8(main.json));
    return 0;
}

}  // namespace ZevoPkg
