/*
 * Carries one package through a run of named stages. The start step settles the package, its
 * identity and the output folder, and later stages work from those members, so it must come first.
 * The stage methods call the workers and hand each result to one recorder, which extends the list
 * and, on failure, keeps the text for the end. A false return tells the caller to go straight to
 * the finish step, which turns the collected state into the report and exit status.
 */
#include "tools/gate_run.h"

#include <iostream>

#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/whole_files.h"
#include "docs/docs_inputs.h"
#include "tools/bench_gate.h"
#include "tools/lint.h"
#include "tools/package_root.h"
#include "tools/source_tools.h"
#include "trust/package_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

bool GateRun::start(const std::string& path_text, const std::string& banner) {
    root_ = doctor_package_root(path_text);
    manifest_ = read_all(root_ / kManifest);
    if (manifest_.empty()) {
        const std::string message =
            "zevo.pkg.json not found for " + word_ + ": " + path_to_generic_utf8(root_ / kManifest);
        stage("manifest", false, "", "", message);
        return false;
    }
    output_root_ = root_;
    if (dry_run_) {
        // Held by the run itself, because output_root_ below is only a copy of its path. An empty
        // root() is how a failed creation shows.
        dry_run_output_ = std::make_unique<PrivateScratchFolder>("zevo_" + word_ + "_dry_run_");
        if (dry_run_output_->root().empty()) {
            stage("manifest", false, "", "", word_ + " dry run could not make a private output folder");
            return false;
        }
        output_root_ = dry_run_output_->root();
    }
    // The same identity the package is signed and published under.
    package_signature_identity(root_, manifest_, name_, version_);
    std::cout << banner << "\npackage: " << name_ << '@' << version_ << "\nroot: " << path_to_generic_utf8(root_)
              << '\n';
    if (dry_run_) std::cout << "mode: dry-run\n";
    return true;
}

std::string GateRun::root_text() const { return path_to_utf8(root_); }

bool GateRun::stage(const std::string& name, bool passed, const std::string& message, const std::string& ok_line,
                    const std::string& failure) {
    // failed_ is never set back, so one failure decides the run even if a later stage passes;
    // failure_ keeps the text of the latest failure.
    if (!passed) {
        package_gate_stage(stages_, name, "fail", failure);
        failure_ = failure;
        failed_ = true;
        return false;
    }
    package_gate_stage(stages_, name, "pass", message);
    if (!ok_line.empty()) ok(ok_line);
    return true;
}

void GateRun::skip(const std::string& name, const std::string& message) {
    package_gate_stage(stages_, name, "skip", message);
}

bool GateRun::docs(const std::string& name, const std::string& message, const std::string& ok_line,
                   const std::string& failure, const fs::path& quality, const fs::path& audit, const fs::path& test) {
    fs::path index;
    // The call fills in index, so the texts that show it are built afterwards. When written is
    // false, stage ignores both and records failure alone.
    const bool written = generate_package_docs(root_, output_root_ / "docs", index, quality, audit, test);
    const std::string shown = path_to_generic_utf8(index);
    return stage(name, written, message + shown, ok_line + shown, failure);
}

bool GateRun::docs_generated() {
    return docs("docs", "generated docs at ", word_ + " docs generated: ", word_ + " docs generation failed");
}

bool GateRun::source_checks() {
    const std::string root = root_text();
    // The && chain stops at the first failure, so later workers do not run and their stages never
    // enter the list: a failed check leaves format and check, without lint.
    return stage("format", cmd_format_check_path(root) == 0, "format check passed", word_ + " format check passed",
                 word_ + " format check failed") &&
           stage("check", cmd_check_path(root) == 0, "parse/typecheck passed", word_ + " check passed",
                 word_ + " check failed") &&
           stage("lint", cmd_lint_path(root) == 0, "lint passed", word_ + " lint passed", word_ + " lint failed");
}

bool GateRun::bench_and_docs_refresh() {
    return stage("bench", run_manifest_bench_gate(root_, manifest_, word_, !dry_run_) == 0,
                 "benchmark gate passed or was not configured", "", word_ + " bench gate failed") &&
           docs("docs_refresh", "refreshed docs at ", word_ + " docs refreshed after bench: ",
                word_ + " docs refresh after bench failed");
}

int GateRun::finish() {
    return finish_package_gate_command(word_, schema_, report_, root_, name_, version_, !failed_, stages_, failure_,
                                       dry_run_);
}

}  // namespace ZevoPkg
