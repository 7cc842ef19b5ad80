// Engine command-line options: one pass over the argument list.
#pragma once

#include <string>
#include <vector>

namespace zevo::cli {

inline constexpr const char* kVersion = "1.10.0";

struct EngineOptions {
    std::string script_path;
    std::vector<std::string> script_args;
    bool dump = false;
    bool bench = false;
    bool repl = false;
    bool strict_types = true;
    bool compile = false;
    bool load = false;
    std::string output_path;
    bool profile = false;
    std::string profile_json_path;
    bool jit = false;
    bool trace = false;
    bool debug_protocol = false;
    bool test = false;
    std::string test_report_path;
    bool check = false;
    bool ast_json = false;
    bool lint = false;
    bool strict_syntax = false;
    bool format = false;
    bool format_check_only = false;
    bool lsp = false;
};

// What the option pass decided: run a mode, or end at once with a status.
struct OptionOutcome {
    bool exit_now = false;
    int exit_status = 0;
};

// Maps a language word to "en", "ko" or "" (not recognised).
std::string normalize_language(std::string word);

// Reads every option in one pass. Options that end the program (--version,
// --help, an option error) print their text and set exit_now. `language` is
// updated by --lang.
OptionOutcome parse_options(const std::vector<std::string>& args, EngineOptions& opts,
                            std::string& language);

void print_help();

// The argument list as UTF-8 strings. On Linux argv already is that; a null
// element gives "".
std::vector<std::string> command_line_args(int argc, char** argv);

// False when the variable is unset or exactly "0" or "false"; true otherwise.
bool env_flag_enabled(const char* name);

}  // namespace zevo::cli
