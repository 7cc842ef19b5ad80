/*
 * Takes a package's main script from the command line to a running engine process. cmd_profile
 * shows the order of calls: read_main_script_options fills MainScriptOptions, find_main_script
 * turns them into a MainScript, main_script_argv builds the argument vector and run_main_script
 * starts it. Each step relies on the one before, since find_main_script prints its own errors and
 * leaves MainScript only partly filled when it returns false. No state is kept between calls;
 * everything passes through the two structs.
 */
#include "tools/main_script.h"

#include <iostream>
#include <system_error>

#include "core/child_programs.h"
#include "core/console_lines.h"
#include "core/engine_path.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Absolute against the current folder and lexically normal.
bool resolve(const fs::path& path, fs::path& out, std::string& error) {
    std::error_code ec;
    // The normalising is textual: "a/../b" becomes "b" under the current folder without a look at
    // the disk, so symbolic links stay as written and the path need not exist.
    out = fs::absolute(path, ec).lexically_normal();
    if (ec) error = ec.message();
    return !ec;
}

}  // namespace

int read_main_script_options(const Args& args, const MainScriptCommand& command, MainScriptOptions& options) {
    bool has_path = false;
    bool rest_are_args = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested first, so that after "--" even "--help" or "--json" goes to the script untouched.
        if (rest_are_args) {
            options.script_args.push_back(arg);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << command.usage;
            return 0;
        } else if (arg == "--json" || (command.json_alias && arg == command.json_alias)) {
            // An empty value is refused because an empty json path means that no JSON was asked
            // for.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                err(arg + " requires a path");
                return 1;
            }
            options.json = fs::path(args[++i]);
        } else if (arg.rfind("--json=", 0) == 0) {
            if (arg.size() == 7) {
                err(std::string(command.word) + " --json requires a path");
                return 1;
            }
            options.json = fs::path(arg.substr(7));
        } else if (arg == "--no-jit") {
            options.jit = false;
        } else if (arg == "--") {
            rest_are_args = true;
        } else if (!has_path && (arg.empty() || arg[0] != '-')) {
            // Only the first plain argument is the package path; later ones go to the script.
            // Options unknown here go there too without using up that place: "--fast pkg x" gives
            // the path "pkg" and the script arguments "--fast" and "x".
            options.package_path = fs::path(arg);
            has_path = true;
        } else {
            options.script_args.push_back(arg);
        }
    }
    return -1;
}

bool find_main_script(const MainScriptCommand& command, const MainScriptOptions& options, MainScript& main) {
    const std::string word = command.word;
    fs::path start = options.package_path.empty() ? fs::current_path() : options.package_path;
    if (fs::is_regular_file(start)) start = start.parent_path();
    std::string error;
    if (!resolve(start, main.root, error)) {
        err("failed to resolve package path: " + error);
        return false;
    }
    const fs::path manifest = main.root / kManifest;
    main.manifest = read_all(manifest);
    if (main.manifest.empty()) {
        err("zevo.pkg.json not found for " + word + ": " + path_to_generic_utf8(manifest));
        return false;
    }
    const std::string main_field = manifest_field(main.manifest, "main", "");
    if (main_field.empty()) {
        err("package manifest has no main field");
        return false;
    }
    const fs::path main_path = (main.root / main_field).lexically_normal();
    if (!fs::is_regular_file(main_path)) {
        err("package main file missing: " + path_to_generic_utf8(main_path));
        return false;
    }
    // The engine starts in the package root, so a path found from here is
    // made absolute; a bare name stays bare and is looked up along PATH.
    main.engine = test_engine_path();
    if (main.engine.find('/') != std::string::npos) {
        fs::path engine;
        if (!resolve(main.engine, engine, error)) {
            err("failed to resolve Zevo engine path: " + error);
            return false;
        }
        main.engine = path_to_utf8(engine);
    }
    if (!options.json.empty()) {
        // Resolved against the caller's folder here, because the engine starts in the package root
        // and would read a relative path from there.
        if (!resolve(options.json, main.json, error)) {
            err("failed to resolve " + word + " JSON path: " + error);
            return false;
        }
        fs::create_directories(main.json.parent_path());
    }
    std::error_code ec;
    // For a main of "src/app.zevo" this gives the same path again, without the root. An error or
    // an empty result, as between two Windows drives, falls back to the full path.
    main.script = fs::relative(main_path, main.root, ec);
    if (ec || main.script.empty()) main.script = main_path;
    // A main named like an option must still reach the engine as a file.
    if (path_to_utf8(main.script).starts_with('-')) main.script = fs::path(".") / main.script;
    return true;
}

// With the engine "zevo", the JIT on, extra {"--profile"}, the script "main.zevo" and the argument
// "a", the result is: zevo --jit --profile main.zevo -- a.
std::vector<std::string> main_script_argv(const MainScript& main, const MainScriptOptions& options,
                                          const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {main.engine};
    if (options.jit) argv.push_back("--jit");
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path_to_utf8(main.script));
    if (!options.script_args.empty()) {
        argv.push_back("--");
        argv.insert(argv.end(), options.script_args.begin(), options.script_args.end());
    }
    return argv;
}

// The root must be the working folder, since main.script is normally relative to it.
int run_main_script(const MainScript& main, const std::vector<std::string>& argv, std::string& output) {
    return run_capture_command_status_in(argv, path_to_utf8(main.root), output);
}

}  // namespace ZevoPkg
