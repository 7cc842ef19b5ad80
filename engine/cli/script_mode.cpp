/*
 * Runs a script from source, or a bytecode file, and turns the result into an exit status. The
 * source path goes through parsing and type checking, then leaves early for AST export or bytecode
 * output, or carries on to the VM with optional profiling, debugging and timing. The stages let
 * their exceptions escape to the mode functions, which print them and return 1. Each run builds
 * its VM in an inner block, so whatever is needed afterwards is copied out before the VM is
 * destroyed.
 */
#include "cli/script_mode.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "bytecode/bytecode_file.h"
#include "bytecode/compiler.h"
#include "bytecode/dump.h"
#include "bytecode/validator.h"
#include "cli/debug_protocol.h"
#include "cli/error_report.h"
#include "cli/messages.h"
#include "frontend/ast.h"
#include "frontend/ast_json.h"
#include "frontend/parser.h"
#include "frontend/token.h"
#include "frontend/typecheck.h"
#include "jit/native_compiler.h"
#include "platform/console.h"
#include "stdlib/core/script_context.h"
#include "vm/jit_throw.h"
#include "vm/profiler.h"
#include "vm/vm.h"

namespace zevo::cli {

// Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc". Both the path and the
// bytes are handled without any text-mode conversion, so a source reads the same on every
// platform.
bool read_script_file(const std::string& path, std::string& source) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream raw;
    raw << in.rdbuf();
    // Binding the returned temporary to a const reference keeps it alive until the function ends.
    const std::string& bytes = raw.str();
    source.clear();
    source.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The LF is appended by the next turn of the loop. The bounds test comes first so that a
        // CR as the last byte is kept and nothing is read past the end.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        source += bytes[i];
    }
    return true;
}

namespace {

// Builds the whole document in memory and then sends it to standard output or the file. A nonzero
// type_errors gets here only with strict types off, since run_pipeline stops earlier otherwise.
int export_ast_json(const EngineOptions& opts, const ZevoBlock* root, int type_errors) {
    std::ostringstream doc;
    doc << "{\"schema\":\"zevo.ast.v1\",\"source\":";
    write_json_string(doc, opts.script_path);
    doc << ",\"type_errors\":" << type_errors << ",\"ast\":";
    write_ast_block_json(doc, root);
    doc << "}\n";
    if (opts.output_path.empty()) {
        std::cout << doc.str();
        return 0;
    }
    std::ofstream out(std::filesystem::u8path(opts.output_path), std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "[Error] Cannot write AST JSON: " << opts.output_path << "\n";
        return 1;
    }
    out << doc.str();
    // Closing flushes the buffer, so a write that fails only at that point, as on a full disk,
    // still shows in the stream state tested next.
    out.close();
    if (!out) {
        std::cerr << "[Error] Cannot write AST JSON: " << opts.output_path << "\n";
        return 1;
    }
    std::cout << "[AST JSON] " << opts.output_path << "\n";
    return 0;
}

using Clock = std::chrono::system_clock;

// duration_cast cuts off any fraction of a microsecond.
long long micros(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// The labels and spacing are read by the package manager's benchmark runner.
void print_bench_block(long long parse_us, long long check_us, long long compile_us, long long exec_us,
                       size_t instructions) {
    // The stage times arrive in microseconds; dividing by 1000.0 rather than 1000 keeps the
    // fraction, so 1500 prints as 1.5 ms.
    std::cout << "\n=== JIT Benchmark Results ===\n"
              << "  Parse:     " << parse_us / 1000.0 << " ms\n"
              << "  TypeCheck: " << check_us / 1000.0 << " ms\n"
              << "  Compile:   " << compile_us / 1000.0 << " ms\n"
              << "  Execute:   " << exec_us / 1000.0 << " ms\n"
              << "  ----------------------------\n"
              << "  Total:     " << (parse_us + check_us + compile_us + exec_us) / 1000.0 << " ms\n"
              << "  Bytecode:  " << instructions << " instructions\n"
              << "============================\n";
}

// One line the package manager parses after a --jit run.
void print_native_summary(const JitVM& vm) {
    unsigned long long scalar = 0, reuse = 0;
    for (const auto& [id, fn] : vm.compiled_functions) {
        scalar += fn->used_guarded_record_scalar_replacement;
        reuse += fn->used_no_alias_record_reuse;
    }
    // Methods add to the scalar total alone; the reuse total is gathered from functions.
    for (const auto& [m, fn] : vm.compiled_methods) scalar += fn->used_guarded_record_scalar_replacement;
    std::cout << "\n[JIT] " << vm.compiled_functions.size() << " function(s), " << vm.compiled_methods.size()
              << " method(s) compiled to native x86-64 code, " << scalar
              << " callable(s) used guarded record scalar replacement, " << reuse
              << " guarded no-alias record reuse site(s)\n";
}

// Takes source text to an exit status. Each stage needs the result of the one before, and the AST
// must stay alive until the compiler has read it. Lexing, parsing and runtime errors are not
// caught here but in run_script_mode, which still has the source to quote from.
int run_pipeline(const EngineOptions& opts, const std::string& source) {
    auto p0 = Clock::now();
    Parser parser;
    parser.allow_legacy = !opts.strict_syntax;
    std::unique_ptr<ZevoBlock> root = parser.parse_source(source);
    auto p1 = Clock::now();

    auto t0 = Clock::now();
    int type_errors = run_typecheck(root.get(), opts.strict_types);
    auto t1 = Clock::now();
    // With strict types off, the errors have been counted but the script carries on.
    if (opts.strict_types && type_errors > 0) {
        std::cerr << zevo_colour("\033[1;31m") << "[strict] " << type_errors
                  << " type error(s) found. Execution stopped." << zevo_colour("\033[0m") << "\n";
        return 1;
    }
    // Export comes after the strict check, so a script that fails it produces no JSON, and before
    // compilation, which the export does not need.
    if (opts.ast_json) return export_ast_json(opts, root.get(), type_errors);

    auto c0 = Clock::now();
    JitCompiler compiler;
    JitChunk chunk = compiler.compile(root.get(), opts.script_path);
    auto c1 = Clock::now();

    // The dump does not end the run, so it can be combined with writing bytecode or executing the
    // script.
    if (opts.dump) {
        std::cout << "========== Bytecode Dump ==========\n";
        dump_chunk(chunk, std::cout);
        std::cout << "========== End Dump ==========\n\n";
    }
    if (opts.compile) {
        // Without --out the suffix is added to the full script name, so "a.zevo" is written to
        // "a.zevo.bc".
        std::string file = opts.output_path.empty() ? opts.script_path + ".bc" : opts.output_path;
        // Write nothing the loader would refuse.
        try {
            validate_chunk_structure(chunk, file);
            validate_default_markers(chunk, file);
        } catch (const std::runtime_error& e) {
            // Catching the validators' error here labels it as a plain error; left to
            // run_script_mode's general handler it would be printed as an internal one. No file
            // has been written at this point.
            std::cerr << zevo_colour("\033[1;31m") << "[Error]" << zevo_colour("\033[0m") << " "
                      << e.what() << "\n";
            return 1;
        }
        save_chunk(chunk, file);
        std::cout << "[Compiled] " << file << " (" << chunk.code.size() << " instructions)\n";
        return 0;
    }

    // The execution time spans VM construction, the run, any profile reports and the VM's
    // destruction, because the second reading is taken after the inner block closes.
    auto e0 = Clock::now();
    // Declared outside the block because it is read after the VM has gone.
    bool host_failure = false;
    {
        Profiler profiler;  // outlives the VM that points at it
        JitVM vm;
        // The script's path and arguments must be in place before its first instruction runs.
        ZevoStd::set_script_context(opts.script_path, opts.script_args);
        if (opts.profile) vm.profiler = &profiler;
        vm.trace = opts.trace;
        // Trace and native code are never on together.
        vm.jit_enabled = !opts.trace && opts.jit && !opts.debug_protocol;
        // Under the debug protocol an uncaught error is reported there.
        if (!opts.debug_protocol)
            vm.run(chunk);
        else if (run_debug_session(vm, chunk, source) != 0)
            return 1;
        host_failure = vm.host_exception;
        if (opts.profile) {
            profiler.print_text_report(chunk);
            if (!opts.profile_json_path.empty()) {
                if (!profiler.write_json(opts.profile_json_path, chunk)) {
                    std::cerr << "[Error] Failed to write profile JSON: " << opts.profile_json_path << "\n";
                    return 1;
                }
                std::cout << "[profile] wrote " << opts.profile_json_path << "\n";
            }
        }
        if (opts.jit && !opts.trace) print_native_summary(vm);
    }
    auto e1 = Clock::now();
    if (opts.bench)
        print_bench_block(micros(p0, p1), micros(t0, t1), micros(c0, c1), micros(e0, e1), chunk.code.size());
    // A host exception was already reported by the VM; the run still failed.
    if (host_failure) return 1;
    return 0;
}

}  // namespace

// The source is declared outside the try so that the handlers can quote the failing line. Every
// handler that prints an error falls through to the final return of 1.
int run_script_mode(const EngineOptions& opts) {
    std::string source;
    if (!read_script_file(opts.script_path, source)) {
        std::cerr << "[Error] Cannot open file: " << opts.script_path << "\n";
        return 1;
    }
    try {
        return run_pipeline(opts, source);
    } catch (const LexError& e) {
        report_lex_error(source, e);
    } catch (const ParseError& e) {
        report_parse_error(source, e);
    } catch (const JitThrow& e) {
        report_runtime_error(source, e);
    } catch (const MethodCaptureError& e) {
        show_source_error(source, e.line, e.what());
    } catch (const std::exception& e) {
        std::cerr << zevo_colour("\033[1;31m") << "[Internal Error]" << zevo_colour("\033[0m") << " "
                  << e.what() << "\n";
    }
    return 1;
}

// A bytecode file brings no source text, so errors are printed without an excerpt; a runtime error
// gets its message and stack trace instead.
int run_load_mode(const EngineOptions& opts) {
    try {
        // The clock starts before the file is loaded, so the --bench figure covers loading, any
        // dump, the run and the VM's destruction, not execution alone.
        auto l0 = Clock::now();
        JitChunk chunk = load_chunk(opts.script_path);
        if (opts.dump) {
            std::cout << "========== Bytecode Dump ==========\n";
            dump_chunk(chunk, std::cout);
            std::cout << "=================================\n\n";
        }
        bool host_failure = false;
        {
            JitVM vm;
            vm.trace = opts.trace;
            // Tracing wins over native code here too, as in run_pipeline.
            vm.jit_enabled = !opts.trace && opts.jit;
            ZevoStd::set_script_context(opts.script_path, opts.script_args);
            vm.run(chunk);
            host_failure = vm.host_exception;
        }
        auto l1 = Clock::now();
        if (opts.bench)
            std::cout << "\n=== " << "Precompiled" << " Execute: " << micros(l0, l1) / 1000.0 << " ms ===\n";
        return host_failure ? 1 : 0;
    } catch (const JitThrow& e) {
        // The label is joined on before localize_message is called, so it goes through translation
        // together with the message.
        std::cerr << "\n" << zevo_colour("\033[1;31m") << localize_message("[Runtime Error] " + e.message)
                  << zevo_colour("\033[0m") << "\n";
        print_stack_trace(e.frames);
    } catch (const std::exception& e) {
        std::cerr << zevo_colour("\033[1;31m") << "[Error]" << zevo_colour("\033[0m") << " "
                  << e.what() << "\n";
    }
    return 1;
}

}  // namespace zevo::cli
