/*
 * Reads entries from a stream, gathers the lines of a block into one entry, and runs each entry
 * against a session that lasts until input ends. The session keeps one VM and one growing chunk,
 * so later entries are compiled into the program that earlier ones built. An entry is parsed,
 * type-checked, compiled, optionally listed and then run, and errors derived from the caught types
 * are reported without ending the loop.
 */
#include "cli/repl.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "bytecode/compiler.h"
#include "cli/error_report.h"
#include "cli/messages.h"
#include "cli/session_compile.h"
#include "frontend/ast.h"
#include "frontend/parser.h"
#include "frontend/token.h"
#include "frontend/typecheck.h"
#include "jit/native_scratch.h"
#include "platform/console.h"
#include "stdlib/core/script_context.h"
#include "vm/jit_throw.h"
#include "vm/vm.h"

namespace zevo::cli {

namespace {

// The session's code grows entry by entry in one chunk (see
// cli/session_compile.h).
class ReplSession {
public:
    // Tracing takes precedence over native code when both are asked for. The options are kept by
    // reference, so they must outlive the session.
    explicit ReplSession(const EngineOptions& opts) : opts_(opts) {
        if (opts.trace)
            vm_.trace = true;
        else if (opts.jit)
            vm_.jit_enabled = true;
    }

    void run_entry(const std::string& entry) {
        try {
            Parser parser;
            parser.allow_legacy = !opts_.strict_syntax;
            std::unique_ptr<ZevoBlock> root = parser.parse_source(entry);
            // Passing the session's global names tells the checker about names that earlier
            // entries introduced.
            const int type_errors = run_typecheck(root.get(), opts_.strict_types, std::cerr, program_.global_names);
            if (opts_.strict_types && type_errors > 0) {
                std::cerr << zevo_colour("\033[1;31m") << "[strict] " << type_errors
                          << " type error(s) found. Execution stopped." << zevo_colour("\033[0m") << "\n";
                // Leaving before compilation keeps the rejected entry out of program_.
                return;
            }
            std::vector<std::string> kept_globals;
            // The copy has to be taken before compiling, which replaces program_ with a chunk that
            // may hold this entry's new globals as well.
            if (opts_.dump) kept_globals = program_.global_names;
            // program_ is replaced as the last step of this call, so an entry that throws while
            // compiling leaves the session as it was.
            compile_session_entry(program_, root.get());
            if (opts_.dump) dump_entry(root.get(), kept_globals);
            vm_.run(program_);
        } catch (const LexError& e) {
            report_lex_error(entry, e);
        } catch (const ParseError& e) {
            report_parse_error(entry, e);
        } catch (const JitThrow& e) {
            // By now the entry is already part of program_; a runtime error does not take its code
            // out again.
            report_runtime_error(entry, e);
        } catch (const std::exception& e) {
            std::cerr << zevo_colour("\033[1;31m") << "[Internal Error]" << zevo_colour("\033[0m") << " "
                      << e.what() << "\n";
        }
    }

private:
    // The listing shows the entry as a chunk of its own, seeded with the
    // globals known before it, rather than the whole session's program.
    static void dump_entry(const ZevoBlock* root, const std::vector<std::string>& kept_globals) {
        JitCompiler compiler;
        compiler.reset();
        JitChunk& chunk = compiler.chunk;
        // The names go in before any statement is compiled, in the order the session holds them.
        for (const std::string& name : kept_globals) chunk.add_global(name);
        if (root)
            for (const auto& stmt : root->statements) compiler.compile_stmt(stmt.get());
        chunk.code.emplace_back(JitOp::HALT, 0, 0, 0, 0, -1, 0);
        chunk.top_regs = compiler.session_env().max;
        jit_prepare_native_scratch(chunk);
        JitVM::dump(chunk);
    }

    const EngineOptions& opts_;
    JitVM vm_;
    JitChunk program_;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The check on the following character keeps longer words apart: "format x" starts with "for", but
// the next character is 'm', so it does not match.
bool starts_with_word(const std::string& line, const char* word) {
    const std::string_view w(word);
    if (line.size() < w.size() || line.compare(0, w.size(), w) != 0) return false;
    if (line.size() == w.size()) return true;
    const char next = line[w.size()];
    return next == ' ' || next == '\t' || next == '\n';
}

bool opens_block(const std::string& line) {
    for (const char* word : {"if", "while", "repeat", "for", "func", "class", "try"})
        if (starts_with_word(line, word)) return true;
    return false;
}

int run_repl_session(const EngineOptions& opts, std::istream& in) {
    std::cout << "=== Zevo Language REPL " << kVersion << " ===\n"
              << "Type 'exit' or 'quit' to exit.\n";
    if (opts.strict_types) std::cout << "[STRICT MODE] Type errors will stop execution.\n";
    std::cout << "\n";

    ReplSession session(opts);
    ZevoStd::set_script_context("", {});

    std::string line;
    for (;;) {
        std::cout << "ZEVO> " << std::flush;
        if (!std::getline(in, line)) break;
        if (line == "exit" || line == "quit") break;
        if (line.empty()) continue;
        std::string entry = line;
        if (opens_block(line)) {
            // Counts open blocks. The lines "if a", "while b", "end", "end" take the depth through
            // 1, 2, 1 and 0, and the last one completes the entry.
            int depth = 1;
            for (;;) {
                std::cout << "...> " << std::flush;
                // End of input inside a block is turned into an empty line, which ends the entry
                // below. What was gathered still runs, and the outer read then fails and stops the
                // loop.
                if (!std::getline(in, line)) line.clear();
                entry += "\n";
                entry += line;
                std::size_t lead = 0;
                while (lead < line.size() && is_blank(line[lead])) ++lead;
                // A line of blanks only keeps them, so it neither closes nor ends.
                const std::string t = lead == line.size() ? line : line.substr(lead);
                if (t == "end") {
                    if (--depth == 0) break;
                } else if (t.empty()) {
                    // An empty line stops the gathering at any depth and submits the entry as it
                    // stands, a way out of a block that was opened by mistake.
                    break;
                } else if (opens_block(t)) {
                    ++depth;
                }
            }
        }
        session.run_entry(entry);
        std::cout.flush();
    }
    return 0;
}

int run_repl(const EngineOptions& opts) { return run_repl_session(opts, std::cin); }

}  // namespace zevo::cli
