// `zevopkg verify [path] [--json report.json]`: a given folder is checked
// against its signature; without one, every package of zevo.lock.json is
// hashed again and compared, or, without a lock file, the current folder is
// checked against its signature.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/lockfile.h"
#include "core/one_word_options.h"
#include "core/whole_files.h"
#include "trust/package_hash.h"
#include "trust/verify_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Each text serves both as the error line and as an entry in the report's "errors", which keeps
// the two in step.
constexpr const char* kNoEntries = "no packages found in zevo.lock.json";
constexpr const char* kFailed = "lockfile verification failed";

// False (after the error line) when the report could not be written.
bool write_lockfile_report(const fs::path& report, bool passed, const std::vector<VerifyPackageReport>& rows,
                           const std::vector<std::string>& errors) {
    const std::string shown = path_to_generic_utf8(report);
    if (!write_verify_json_report(report, "lockfile", path_to_generic_utf8(kLockfile), passed, rows, errors)) {
        err("failed to write verify JSON report: " + shown);
        return false;
    }
    ok("verify report written: " + shown);
    return true;
}

// Every entry is checked even after a failure, so one run shows all missing and changed packages.
// The exit code is 0 only if each entry's folder exists and hashes to the recorded value.
int verify_lockfile(const fs::path& report) {
    const std::vector<LockedPackage> entries = parse_lockfile_entries(read_all(kLockfile));
    // A lock file that yields no entries is a failure, not an empty success: otherwise an
    // unreadable or blank file would pass with nothing compared.
    if (entries.empty()) {
        if (!report.empty() && !write_lockfile_report(report, false, {}, {kNoEntries})) return 1;
        err(kNoEntries);
        return 1;
    }
    std::size_t failures = 0;
    std::vector<VerifyPackageReport> rows;
    std::string lines;
    for (const LockedPackage& p : entries) {
        // The expected hash is filled in at once; the actual hash and the status start empty. For
        // a missing package the actual hash stays empty, as there is nothing to hash.
        VerifyPackageReport row{p.name, p.version, path_to_generic_utf8(p.source), p.hash, "", ""};
        std::error_code ec;
        // The error_code form does not throw and returns false on an error, so a path that cannot
        // be examined is counted as missing and the loop goes on.
        if (!fs::exists(p.source, ec)) {
            lines += "[missing] " + p.name + " -> " + row.source + "\n";
            row.status = "missing";
            ++failures;
        } else {
            row.actual_hash = package_hash(p.source);
            // The hashes are compared as plain strings, so the lock file must hold exactly the
            // form that package_hash returns.
            if (row.actual_hash == p.hash) {
                lines += "[ok] " + p.name + "@" + p.version + " " + p.hash + "\n";
                row.status = "ok";
            } else {
                lines += "[changed] " + p.name + "@" + p.version + " expected " + p.hash + " got " + row.actual_hash + "\n";
                row.status = "changed";
                ++failures;
            }
        }
        rows.push_back(std::move(row));
    }
    // The result lines are printed before the report is written, so they are still seen when
    // writing the report fails and the command returns early.
    std::cout << lines;
    if (!report.empty()) {
        std::vector<std::string> errors;
        if (failures) errors.emplace_back(kFailed);
        if (!write_lockfile_report(report, failures == 0, rows, errors)) return 1;
    }
    if (failures == 0) return 0;
    err(kFailed);
    return 1;
}

}  // namespace

// The order of the tests sets the priority: a given path wins over the lock file, and the lock
// file over the current folder's signature. An existing lock file without entries therefore fails
// in verify_lockfile and does not fall through to the signature check.
int run_verify_command(const std::string& target, const fs::path& report) {
    if (!target.empty()) return run_verify_signature_command(fs::path(target), report);
    std::error_code ec;
    if (fs::exists(kLockfile, ec)) return verify_lockfile(report);
    return run_verify_signature_command(fs::current_path(), report);
}

// Only gathers the arguments and leaves the choice of check to run_verify_command. The report path
// stays empty when --json is absent, and the checks take that to mean no report.
int cmd_verify(const Args& args) {
    std::string target, report;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const int taken = take_report_option(args, i, report, "verify --json requires an output path");
        if (taken < 0) return 1;
        if (taken > 0) continue;
        if (arg == "--help" || arg == "-h") {
            std::cout << "Usage: zevopkg verify [path] [--json report.json]\n";
            return 0;
        } else if (!target.empty()) {
            err("verify accepts at most one path and optional --json");
            return 1;
        } else {
            target = arg;
        }
    }
    return run_verify_command(target, report);
}

}  // namespace ZevoPkg
