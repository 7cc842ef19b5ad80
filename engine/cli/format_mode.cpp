/*
 * Formats Zevo sources in place, or only checks them. The path from the options is expanded to a
 * list of files; each is read whole, formatted in memory and compared with its own bytes, and a
 * file is written only when they differ. The status of each file feeds the tallies that decide the
 * summary and the exit status, and a failure in one file is reported without ending the run.
 */
#include "cli/format_mode.h"

#include <unistd.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "cli/messages.h"
#include "cli/source_files.h"
#include "platform/atomic_file.h"

namespace zevo::cli {

namespace fs = std::filesystem;

int format_source_file(const fs::path& path, bool check_only) {
    const std::string shown = path.generic_string();
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "[FAIL] " << shown << "\n[Error] cannot open file\n";
            return 2;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            std::cerr << "[FAIL] " << shown << "\n[Error] cannot read file\n";
            return 2;
        }
        // Closed before the path may be replaced by the rename below.
        in.close();
        const std::string formatted = format_zevo_text(bytes);
        // Compared byte for byte, so a file with CRLF endings or without a final newline counts as
        // unformatted even if its indentation is right.
        if (formatted == bytes) {
            std::cout << "[OK] " << shown << "\n";
            return 0;
        }
        if (check_only) {
            std::cout << "[FAIL] " << shown << " is not formatted\n";
            return 1;
        }
        // Temporary file and rename: a failed write never truncates the source.
        // Through a symbolic link the file it names is replaced, not the link.
        std::error_code ec;
        fs::path target = fs::canonical(path, ec);
        // A path that cannot be resolved is tried as it was given.
        if (ec) target = path;
        try {
            // The rename would replace even a read-only file; refuse what the
            // caller could not have opened for writing.
            if (::access(target.c_str(), W_OK) != 0) throw std::runtime_error("not writable");
            zevo_write_file_atomic(target.string(), formatted);
        } catch (const std::exception&) {
            std::cerr << "[FAIL] " << shown << "\n[Error] cannot write file\n";
            return 2;
        }
        std::cout << "[FORMAT] " << shown << "\n";
        return 1;
    } catch (const std::exception& e) {
        // Also a file that does not lex or nests too deep: it stays as it is.
        std::cerr << "[FAIL] " << shown << "\n[Error] " << localize_message(e.what()) << "\n";
        return 2;
    }
}

int run_format_mode(const EngineOptions& opts) {
    const char* option = opts.format_check_only ? "--format-check" : "--format";
    if (opts.script_path.empty()) {
        std::cerr << "[Error] " << option << " requires a file or directory path\n";
        return 1;
    }
    const std::vector<fs::path> files = collect_source_files(fs::u8path(opts.script_path));
    if (files.empty()) {
        std::cerr << "[Error] no Zevo files found under " << opts.script_path << "\n";
        return 1;
    }
    int unchanged = 0, formatted = 0, failed = 0;
    for (const fs::path& file : files) {
        switch (format_source_file(file, opts.format_check_only)) {
            case 0: ++unchanged; break;
            case 1: ++formatted; break;
            default: ++failed; break;
        }
    }
    if (opts.format_check_only) {
        // When checking, an unformatted file is a failure too: 3 unchanged, 1 unformatted and 1
        // unreadable print "3 passed, 2 failed" and exit with 1.
        std::cout << "Zevo format check: " << unchanged << " passed, " << (failed + formatted) << " failed\n";
        return failed + formatted != 0 ? 1 : 0;
    }
    std::cout << "Zevo format: " << formatted << " formatted, " << unchanged << " unchanged, " << failed
              << " failed\n";
    // Rewritten files are a success here; only files that could not be read, formatted or written
    // make the status 1.
    return failed != 0 ? 1 : 0;
}

}  // namespace zevo::cli
