/*
 * Checks each Zevo source found under a root path and prints one verdict per file, then a pass and
 * fail tally that sets the exit status. A file's text passes through syntax collection, a full
 * parse, shadowing lint, type check and a trial compile. A syntax error ends that file's check at
 * once, because the later stages need the tree the parse builds. Standard output is flushed before
 * diagnostics so that each verdict appears ahead of its details.
 */
#include "cli/check_mode.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bytecode/compiler.h"
#include "cli/error_report.h"
#include "cli/messages.h"
#include "cli/source_files.h"
#include "frontend/ast.h"
#include "frontend/parser.h"
#include "frontend/shadow_lint.h"
#include "frontend/token.h"
#include "frontend/typecheck.h"

namespace zevo::cli {

namespace fs = std::filesystem;

namespace {

// The root as typed, or the current folder when none was given.
fs::path check_root(const EngineOptions& opts) {
    if (!opts.script_path.empty()) return fs::u8path(opts.script_path);
    // The error_code form does not throw: a current folder that cannot be read becomes "." instead
    // of ending the check.
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

bool read_raw(const fs::path& path, std::string& bytes) {
    // Binary mode keeps the bytes as stored, without newline translation. An empty file still
    // returns true, with an empty string.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int check_text(const std::string& shown, const std::string& path, const std::string& source,
               const EngineOptions& opts) {
    // Both the error collector and the parser below take this same flag, so they accept the same
    // syntax.
    const bool allow_legacy = !opts.strict_syntax;
    std::vector<ParseErrorRecord> errors = collect_syntax_errors(source, allow_legacy);
    if (!errors.empty()) {
        std::cout << "[FAIL] " << shown << "\n";
        std::cout.flush();
        for (const ParseErrorRecord& e : errors) show_source_error(source, e.line, e.what, {e.column, {}});
        return 1;
    }

    std::unique_ptr<ZevoBlock> root;
    try {
        Parser parser;
        parser.allow_legacy = allow_legacy;
        root = parser.parse_source(source);
    } catch (const LexError& e) {
        std::cout << "[FAIL] " << shown << "\n";
        std::cout.flush();
        report_lex_error(source, e);
        return 1;
    } catch (const ParseError& e) {
        std::cout << "[FAIL] " << shown << "\n";
        std::cout.flush();
        report_parse_error(source, e);
        return 1;
    }

    for (const StaticDiagnostic& d : lint_program_shadowing(root.get()))
        std::cout << "[WARN] " << shown << ":" << d.line << ": " << d.text << "\n";
    // Diagnostics go to standard error; keep them after the lines above.
    std::cout.flush();

    // The count is held until the compiler has run: a refused capture fails the file even with no
    // type findings, while other compile failures leave the verdict to this count.
    const int findings = run_typecheck(root.get(), opts.strict_types);
    // What the compiler refuses fails the run, so it fails the check: the
    // compiler itself decides. Its other failures (imports, limits) are the
    // run's to report.
    try {
        JitCompiler compiler;
        compiler.compile(root.get(), path);
    } catch (const MethodCaptureError& e) {
        std::cout << "[FAIL] " << shown << "\n";
        std::cout.flush();
        show_source_error(source, e.line, e.what());
        return 1;
    } catch (const std::exception&) {
    }
    // Shadowing warnings are not counted, so a file can print [WARN] lines and still end as [OK].
    if (findings == 0) {
        std::cout << "[OK] " << shown << "\n";
        return 0;
    }
    // With 3 findings and strict types off this prints [WARN] and returns 0, so the file is
    // tallied as passed; with strict types on it prints [FAIL] and returns 1.
    std::cout << (opts.strict_types ? "[FAIL] " : "[WARN] ") << shown << " (" << findings
              << " type diagnostic(s))\n";
    return opts.strict_types ? 1 : 0;
}

}  // namespace

int check_source_file(const fs::path& path, const EngineOptions& opts) {
    const std::string shown = path.generic_string();
    std::string source;
    if (!read_raw(path, source)) {
        std::cout.flush();
        std::cerr << "[FAIL] " << shown << "\n[Error] cannot open file\n";
        return 1;
    }
    try {
        // An exception that escapes a stage fails this file alone, and the loop in run_check_mode
        // goes on to the next.
        return check_text(shown, path.string(), source, opts);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "[FAIL] " << shown << "\n[Error] " << e.what() << "\n";
        return 1;
    }
}

int run_check_mode(const EngineOptions& opts) {
    const fs::path root = check_root(opts);
    const std::vector<fs::path> files = collect_source_files(root);
    // Finding nothing to check is an error, not a run with 0 failures.
    if (files.empty()) {
        std::cerr << "[Error] no Zevo files found under "
                  << (opts.script_path.empty() ? root.string() : opts.script_path) << "\n";
        return 1;
    }
    int passed = 0;
    int failed = 0;
    for (const fs::path& file : files) {
        if (check_source_file(file, opts) == 0)
            ++passed;
        else
            ++failed;
    }
    std::cout << "Zevo check: " << passed << " passed, " << failed << " failed\n";
    return failed > 0 ? 1 : 0;
}

}  // namespace zevo::cli
