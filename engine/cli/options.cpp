/*
 * Turns the argument list into an EngineOptions in one left-to-right pass, alongside helpers for
 * language words, argv and environment flags. The pass only records what was asked for; which mode
 * runs is decided later from the filled options. Text is printed here when an option ends the run,
 * and the returned outcome then carries the exit status. Both the options and the language are
 * changed in place, so whatever was read before an error stays set.
 */
#include "cli/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace zevo::cli {

// Drops whitespace wherever it stands and lowercases the rest before matching, so " Kor ean"
// becomes "korean" and gives "ko".
std::string normalize_language(std::string word) {
    std::string w;
    // The character is taken as unsigned because isspace and tolower are undefined for negative
    // values, which the bytes of a UTF-8 word can have as plain char.
    for (unsigned char c : word) {
        if (std::isspace(c)) continue;
        w += (char)std::tolower(c);
    }
    // An empty or all-blank word counts as English, so "" comes back for unknown words alone and
    // callers can use it as the error mark.
    if (w.empty() || w == "en" || w == "eng" || w == "english" || w == "default") return "en";
    if (w == "ko" || w == "kor" || w == "korean" || w == "kr") return "ko";
    return "";
}

std::vector<std::string> command_line_args(int argc, char** argv) {
    std::vector<std::string> args;
    // A negative argc cast to size_t would ask for an enormous reservation, hence the guard.
    args.reserve(argc > 0 ? (size_t)argc : 0);
    // Building a std::string from a null pointer is undefined, so a null element is replaced
    // first.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

// The comparison is exact: a variable set to nothing, or to "FALSE", still counts as enabled.
bool env_flag_enabled(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return false;
    return std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0;
}

void print_help() {
    std::cout << "Zevo Language Runtime " << kVersion << "\n"
              << "Usage:\n"
              << "  zevo --version             Show the Zevo Language version\n"
              << "  zevo <file.zevo> [--] [args...]  Run file with script argv\n"
              << "  zevo --repl                Interactive REPL\n"
              << "  zevo --dump <file.zevo>    Show bytecode\n"
              << "  zevo --bench <file.zevo>   Benchmark\n"
              << "  zevo --strict <file.zevo>  Explicitly select the default strict type checking\n"
              << "  zevo --legacy-types <file.zevo>  Legacy mode: report type warnings and continue\n"
              << "  zevo --compile <file.zevo>  Compile to .zevo.bc (no run)\n"
              << "  zevo --out <path>           Output path for --compile\n"
              << "  zevo --profile <file.zevo>  Run with type profiling report\n"
              << "  zevo --profile-json out.json <file.zevo>  Write machine-readable profile report\n"
              << "  zevo --trace <file.zevo>    Trace VM instructions\n"
              << "  zevo --debug <file.zevo>    Dump bytecode, trace, and profile\n"
              << "  zevo --debug-protocol <file.zevo>  Run line-stop debugger protocol\n"
              << "  zevo --lang en|ko           Set diagnostic language (default: English; env ZEVO_LANG)\n"
              << "  zevo --test [path]          Discover and run Zevo tests\n"
              << "  zevo --test-report out.json [path]  Write machine-readable test results\n"
              << "  zevo --check [path]         Parse and typecheck without running\n"
              << "  zevo --strict-syntax [path] Reject legacy command-style calls; use name(...)\n"
              << "  zevo --ast-json [--out out.json] <file.zevo>  Emit machine-readable AST JSON\n"
              << "  zevo --lint [path]          Run lightweight static lint checks\n"
              << "  zevo --format <path>        Format Zevo files in place\n"
              << "  zevo --format-check <path>  Check Zevo formatting without writing\n"
              << "  zevo --jit <file.zevo>      Enable native JIT (x86-64)\n"
              << "  zevo --load <file.zevo.bc> Run precompiled bytecode\n"
              << "  zevo --lsp                 Language Server mode\n";
}

// Scanning starts at index 1 because element 0 is the program name. Flags accumulate, and when an
// option is repeated or contradicted the last one wins: "--legacy-types --strict" ends with strict
// checking on.
OptionOutcome parse_options(const std::vector<std::string>& args, EngineOptions& o,
                            std::string& language) {
    OptionOutcome out;
    // Marks the shared outcome as failed and returns a copy of it, so an error branch can print,
    // set status 1 and leave in one statement.
    auto fail = [&](const std::string& text) {
        std::cerr << text;
        out.exit_now = true;
        out.exit_status = 1;
        return out;
    };
    // Once "--" has been seen, option matching is skipped for the remaining words, which lets a
    // script receive arguments that look like engine options.
    bool positional_only = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool has_next = i + 1 < args.size();
        if (!positional_only) {
            if (a == "--dump" || a == "-d") { o.dump = true; continue; }
            if (a == "--bench" || a == "-b") { o.bench = true; continue; }
            if (a == "--repl" || a == "-r") { o.repl = true; continue; }
            if (a == "--version" || a == "-V") {
                std::cout << "Zevo Language " << kVersion << "\n";
                out.exit_now = true;
                return out;
            }
            if (a == "--strict" || a == "-s") { o.strict_types = true; continue; }
            if (a == "--legacy-types") { o.strict_types = false; continue; }
            if (a == "--compile" || a == "-c") { o.compile = true; continue; }
            if (a == "--load" || a == "-l") { o.load = true; continue; }
            if (a == "--out" || a == "-o") {
                // The next word is taken as the value whatever it looks like, so "--out --dump"
                // names a file "--dump". The check must come before ++i, which would otherwise
                // index past the end.
                if (!has_next) return fail("[Error] " + a + " requires an output path\n");
                o.output_path = args[++i];
                continue;
            }
            if (a == "--profile" || a == "-p") { o.profile = true; continue; }
            if (a == "--profile-json") {
                if (!has_next) return fail("[Error] --profile-json requires an output path\n");
                o.profile = true;
                o.profile_json_path = args[++i];
                continue;
            }
            if (a == "--jit" || a == "-j") { o.jit = true; continue; }
            if (a == "--trace") { o.trace = true; continue; }
            if (a == "--debug-protocol") { o.debug_protocol = true; continue; }
            if (a == "--lang" || a == "--language") {
                // A missing word and an unrecognised one both give "" and share the error below.
                // That message uses the language in force before this option.
                std::string lang = has_next ? normalize_language(args[++i]) : "";
                if (lang.empty())
                    return fail(std::string("[") + (language == "ko" ? "오류" : "Error") +
                                "] --lang requires en or ko\n");
                language = lang;
                continue;
            }
            if (a == "--test") { o.test = true; continue; }
            if (a == "--check") { o.check = true; continue; }
            if (a == "--ast-json") { o.ast_json = true; continue; }
            if (a == "--lint") { o.lint = true; continue; }
            if (a == "--strict-syntax") { o.strict_syntax = true; continue; }
            if (a == "--format") { o.format = true; continue; }
            // Check-only is a variant of format mode, so both flags are set.
            if (a == "--format-check") { o.format = true; o.format_check_only = true; continue; }
            if (a == "--test-report") {
                if (!has_next) return fail("[Error] --test-report requires an output path\n");
                o.test = true;
                o.test_report_path = args[++i];
                continue;
            }
            // Sets the same three flags as giving --trace, --profile and --dump separately.
            if (a == "--debug") { o.trace = o.profile = o.dump = true; continue; }
            if (a == "--") { positional_only = true; continue; }
            // Ends the pass with exit_now still false, so the caller goes on to run a mode; words
            // after --lsp are not read.
            if (a == "--lsp") { o.lsp = true; return out; }
            if (a == "--help" || a == "-h") {
                print_help();
                out.exit_now = true;
                return out;
            }
        }
        // The first word that matched no option is the script and later ones are its arguments.
        // Options are still recognised after the script: "a.zevo --dump x" turns on dump and
        // passes "x", while "a.zevo -- --dump x" passes both words.
        if (o.script_path.empty()) o.script_path = a;
        else o.script_args.push_back(a);
    }
    return out;
}

}  // namespace zevo::cli
