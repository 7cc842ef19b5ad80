#include "cli/test_mode.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "base/report_text.h"
#include "bytecode/compiler.h"
#include "cli/error_report.h"
#include "cli/messages.h"
#include "frontend/ast.h"
#include "frontend/ast_json.h"
#include "frontend/parser.h"
#include "frontend/token.h"
#include "frontend/typecheck.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "stdlib/core/script_context.h"
#include "vm/jit_throw.h"
#include "vm/script_exit.h"
#include "vm/vm.h"

namespace zevo::cli {

namespace fs = std::filesystem;

namespace {

// Sends std::cout and std::cerr into one buffer, so their texts interleave
// in the order written, and puts the previous buffers back on every way out.
class StreamCapture {
public:
    StreamCapture() {
        std::cout.flush();
        std::cerr.flush();
        old_out_ = std::cout.rdbuf(&buffer_);
        old_err_ = std::cerr.rdbuf(&buffer_);
    }
    ~StreamCapture() { restore(); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Restores the streams and hands over what was captured.
    std::string finish() {
        restore();
        return std::move(buffer_).str();
    }

private:
    void restore() {
        if (!old_out_) return;
        // rdbuf() also clears any error state a script run left behind.
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
        old_out_ = old_err_ = nullptr;
    }

    std::stringbuf buffer_;
    std::streambuf* old_out_ = nullptr;
    std::streambuf* old_err_ = nullptr;
};

// While the runner runs files, `exit` ends the file, not the process.
class ExitUnwinds {
public:
    ExitUnwinds() : saved_(zevo_exit_unwinds()) { zevo_exit_unwinds() = true; }
    ~ExitUnwinds() { zevo_exit_unwinds() = saved_; }
    ExitUnwinds(const ExitUnwinds&) = delete;
    ExitUnwinds& operator=(const ExitUnwinds&) = delete;

private:
    bool saved_;
};

bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_test_name(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.rfind("test_", 0) == 0 || ends_with(name, "_test.zevo") || ends_with(name, ".test.zevo");
}

// Every ".zevo" file under dir (all of them, or only test-named ones).
// Unreadable entries are skipped; any other walk error ends the walk.
void walk(const fs::path& dir, bool names_only, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    while (!ec && it != end) {
        const fs::directory_entry& entry = *it;
        std::error_code kind_ec;
        if (entry.is_regular_file(kind_ec) && entry.path().extension() == ".zevo" &&
            (!names_only || is_test_name(entry.path())))
            out.push_back(entry.path());
        it.increment(ec);
    }
}

// The folder's own name, also when it was typed as "." or with a trailing
// slash.
std::string folder_name(const fs::path& dir) {
    std::error_code ec;
    fs::path p = fs::absolute(dir, ec);
    if (ec) p = dir;
    p = p.lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    return p.filename().string();
}

bool read_raw(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Parse, check, compile and run one file; every report goes to the
// (captured) standard streams.
int run_captured(const fs::path& path, const EngineOptions& opts) {
    const std::string path_text = path.string();
    std::string source;
    try {
        if (!read_raw(path, source)) throw std::runtime_error("cannot open test file: " + path_text);
        JitChunk chunk;
        {
            Parser parser;
            parser.allow_legacy = !opts.strict_syntax;
            std::unique_ptr<ZevoBlock> root = parser.parse_source(source);
            const int type_errors = run_typecheck(root.get(), opts.strict_types);
            if (opts.strict_types && type_errors > 0) {
                std::cerr << "[strict] " << type_errors << " type error(s) found. Execution stopped.\n";
                return 1;
            }
            JitCompiler compiler;
            chunk = compiler.compile(root.get(), path_text);
        }
        // Fresh globals, frames and value stack for this file alone.
        auto vm = std::make_unique<JitVM>();
        vm->trace = opts.trace;
        vm->jit_enabled = !opts.trace && opts.jit;
        ZevoStd::set_script_context(path_text, {});
        vm->run(chunk);
        // A host exception was already reported as "C++ Exception: ...".
        return vm->host_exception ? 1 : 0;
    } catch (const LexError& e) {
        report_lex_error(source, e);
    } catch (const ParseError& e) {
        report_parse_error(source, e);
    } catch (const JitThrow& e) {
        report_runtime_error(source, e);
    } catch (const ScriptExit&) {
        std::cout.flush();
        std::cerr << "[Error] the test file called exit; the rest of it did not run\n";
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "[Error] " << e.what() << "\n";
    }
    return 1;
}

// Reports are strict JSON: a test's output is kept byte for byte, only
// bytes that are not UTF-8 become U+FFFD.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    out += json_escape_text(ZevoStd::utf8_repaired(text));
    out += '"';
}

// While a report is written the engine adds no colours of its own, so
// what it holds is what the tests printed.
class EngineColourOff {
public:
    explicit EngineColourOff(bool off) : off_(off), saved_(off ? zevo_set_engine_colour(false) : true) {}
    ~EngineColourOff() {
        if (off_) zevo_set_engine_colour(saved_);
    }
    EngineColourOff(const EngineColourOff&) = delete;
    EngineColourOff& operator=(const EngineColourOff&) = delete;

private:
    bool off_;
    bool saved_;
};

}  // namespace

std::vector<fs::path> discover_test_files(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    const fs::file_status st = fs::status(root, ec);
    if (ec) return out;
    if (fs::is_regular_file(st)) {
        if (root.extension() == ".zevo") out.push_back(root);
        return out;
    }
    if (!fs::is_directory(st)) return out;
    if (folder_name(root) == "tests") {
        walk(root, false, out);
    } else if (fs::is_directory(root / "tests", ec)) {
        walk(root / "tests", false, out);
    } else {
        walk(root, true, out);
    }
    std::sort(out.begin(), out.end());
    return out;
}

int run_test_file(const fs::path& path, const EngineOptions& opts, std::string& output,
                  std::int64_t& duration_ms) {
    const auto start = std::chrono::steady_clock::now();
    int status = 1;
    {
        StreamCapture capture;
        try {
            status = run_captured(path, opts);
        } catch (...) {
            // Nothing else is thrown by the engine; count it as a failure.
            std::cerr << "[Error] unknown error\n";
            status = 1;
        }
        output = capture.finish();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return status;
}

std::string test_display_path(const fs::path& file, const fs::path& base) {
    fs::path rel = file.lexically_relative(base);
    if (rel.empty()) {
        // One side is absolute (a bare file name against the current folder):
        // compare both absolute, without resolving links, so a linked test
        // file keeps its own name.
        std::error_code ec;
        const fs::path abs_file = fs::absolute(file, ec);
        const fs::path abs_base = ec ? fs::path() : fs::absolute(base, ec);
        if (!ec) rel = abs_file.lexically_normal().lexically_relative(abs_base.lexically_normal());
    }
    return (rel.empty() ? file : rel).generic_string();
}

std::string test_report_json(const std::vector<TestResult>& results, bool jit) {
    std::size_t passed = 0;
    for (const TestResult& r : results) passed += r.exit_code == 0;
    std::string out;
    out += "{\n";
    out += "  \"version\": 1,\n";
    out += "  \"engine\": \"Zevo Language\",\n";
    out += jit ? "  \"jit\": true,\n" : "  \"jit\": false,\n";
    out += "  \"passed\": " + std::to_string(passed) + ",\n";
    out += "  \"failed\": " + std::to_string(results.size() - passed) + ",\n";
    out += "  \"tests\": [\n";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const TestResult& r = results[i];
        out += "    {\"path\":";
        append_json_string(out, r.path.generic_string());
        out += ",\"status\":";
        append_json_string(out, r.status);
        out += ",\"exitCode\":" + std::to_string(r.exit_code);
        out += ",\"durationMs\":" + std::to_string(r.duration_ms);
        out += ",\"output\":";
        append_json_string(out, r.output);
        out += i + 1 < results.size() ? "},\n" : "}\n";
    }
    out += "  ]\n";
    out += "}\n";
    return out;
}

int run_test_mode(const EngineOptions& opts) {
    fs::path root;
    if (!opts.script_path.empty()) {
        root = fs::u8path(opts.script_path);
    } else {
        std::error_code ec;
        root = fs::current_path(ec);
        if (ec) root = ".";
    }
    const std::vector<fs::path> files = discover_test_files(root);
    if (files.empty()) {
        std::cerr << "[Error] no Zevo tests found under " << root.string() << "\n";
        return 1;
    }

    fs::path base = root;
    std::error_code ec;
    if (fs::is_regular_file(root, ec)) {
        base = root.parent_path();
        if (base.empty()) {
            base = fs::current_path(ec);
            if (ec) base = ".";
        }
    }

    std::vector<TestResult> results;
    results.reserve(files.size());
    std::size_t failed = 0;
    {
        ExitUnwinds exit_unwinds;
        EngineColourOff plain(!opts.test_report_path.empty());
        for (const fs::path& file : files) {
            TestResult r;
            const int status = run_test_file(file, opts, r.output, r.duration_ms);
            const std::string shown = test_display_path(file, base);
            r.path = fs::path(shown);
            r.exit_code = status == 0 ? 0 : 1;
            r.status = status == 0 ? "pass" : "fail";
            if (status == 0) {
                std::cout << "[PASS] " << shown << " (" << r.duration_ms << " ms)\n";
            } else {
                ++failed;
                std::cout << "[FAIL] " << shown << " (" << r.duration_ms << " ms)\n" << r.output;
            }
            std::cout.flush();
            results.push_back(std::move(r));
        }
    }

    if (!opts.test_report_path.empty()) {
        try {
            zevo_write_file_atomic(opts.test_report_path, test_report_json(results, opts.jit));
        } catch (const std::exception&) {
            std::cerr << "[Error] failed to write test report: " << opts.test_report_path << "\n";
            return 1;
        }
        std::cout << "[OK] wrote " << opts.test_report_path << "\n";
    }
    std::cout << "Zevo tests: " << results.size() - failed << " passed, " << failed << " failed\n";
    return failed > 0 ? 1 : 0;
}

}  // namespace zevo::cli
