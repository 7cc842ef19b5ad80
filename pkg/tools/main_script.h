#pragma once
// What run and profile share: their command line, the package root and its
// main script, and the engine started from that root.

#include <filesystem>
#include <string>
#include <vector>

#include "core/commands.h"

namespace ZevoPkg {

struct MainScriptCommand {
    const char* word;        // "run" or "profile"
    const char* usage;       // the whole usage text
    const char* json_alias;  // a second word for "--json", or nullptr
};

struct MainScriptOptions {
    std::filesystem::path package_path;  // empty: the current folder
    std::filesystem::path json;          // empty: none
    bool jit = true;
    std::vector<std::string> script_args;
};

// -1 to go on; else the exit status, the usage text or error printed.
int read_main_script_options(const Args& args, const MainScriptCommand& command, MainScriptOptions& options);

struct MainScript {
    std::filesystem::path root;    // absolute, lexically normal
    std::filesystem::path script;  // the main script below the root
    std::string manifest;          // the manifest's text
    std::string engine;            // absolute, or a bare name looked up along PATH
    std::filesystem::path json;    // absolute, its folder made; empty: none
};

// Finds the root, the manifest's main script, the engine and the JSON
// path; false after printing why not.
bool find_main_script(const MainScriptCommand& command, const MainScriptOptions& options, MainScript& main);

// The engine's argument vector: the engine, --jit unless turned off, the
// extra options, the script, then "--" and the script's arguments.
std::vector<std::string> main_script_argv(const MainScript& main, const MainScriptOptions& options,
                                          const std::vector<std::string>& extra);

// Runs it from the package root: standard output comes back, standard
// error goes to the console as the script writes it.
int run_main_script(const MainScript& main, const std::vector<std::string>& argv, std::string& output);

}  // namespace ZevoPkg
