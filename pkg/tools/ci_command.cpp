// zevopkg ci: the check-only pipeline. It never signs or publishes; on a
// package that is already signed it keeps its test, audit and quality
// reports out of the package, whose files the signature covers.
#include <memory>
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "docs/docs_inputs.h"
#include "platform/temp_file.h"
#include "tools/doctor.h"
#include "tools/gate_pipeline.h"
#include "tools/gate_run.h"
#include "tools/quality.h"
#include "tools/source_options.h"
#include "tools/test_runner.h"
#include "trust/audit/audit.h"
#include "trust/tool_policy_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Where one of ci's reports goes: its artifacts file, or for a signed
// package a private temporary file that is gone once its worker returns.
class CiReport {
public:
    // The signature is looked for once, here, so is_signed() keeps its answer for this report even
    // if the package changes while the stages run.
    CiReport(const fs::path& root, const fs::path& persisted, const std::string& kind)
        : signed_(doctor_path_present(root / kSignature)) {
        if (!signed_) {
            path_ = persisted;
            return;
        }
        info("ci package signature present; writing " + kind + " report to a temporary path");
        temp_ = std::make_unique<ZevoTempFile>("ci_" + kind + "_", ".json");
        // The worker writes to the path by name, so only the name is needed and the handle is
        // given up first.
        temp_->close();
        path_ = temp_->path();
    }

    bool is_signed() const { return signed_; }
    // For a signed package this names a file that no longer exists after worker_done(), so ask
    // is_signed() before using it later.
    const fs::path& path() const { return path_; }
    // Called right after the worker, whatever it returned.
    void worker_done() { temp_.reset(); }

private:
    bool signed_;
    fs::path path_;
    // Null for an unsigned package, where worker_done() therefore does nothing and the artifacts
    // file stays.
    std::unique_ptr<ZevoTempFile> temp_;
};

// A missing signature is recorded as a skipped stage and returns true, so an unsigned package goes
// on through the pipeline. Only a signature that is present and does not verify stops it.
bool verify_package_signature(GateRun& run) {
    if (!doctor_path_present(run.root() / kSignature)) {
        run.skip("verify_package_signature", "package signature not present");
        info("ci package signature not present; skipping verify");
        return true;
    }
    return run.stage("verify_package_signature", run_verify_command(run.root_text(), {}) == 0,
                     "package signature verified", "ci package signature verified",
                     "ci package signature verification failed");
}

// Looks for the signature before the manifest, so a signature whose manifest is missing still goes
// to verification rather than being skipped. With no signature the stage is skipped and returns
// true, and the two skip texts tell whether there was a manifest.
bool verify_tool_policy(GateRun& run) {
    if (doctor_path_present(run.root() / kToolPolicySignature)) {
        const fs::path policy = tool_policy_manifest_path(run.root_text());
        std::string verdict;
        const bool verified = tool_policy_signature_status(policy, verdict);
        if (verified) {
            ok(verdict + ": " + path_to_generic_utf8(policy));
        } else {
            err(verdict);
        }
        return run.stage("verify_tool_policy", verified, "tool policy signature verified", "ci tool policy verified",
                         "ci tool policy verification failed");
    }
    if (doctor_path_present(run.root() / kToolPolicyManifest)) {
        run.skip("verify_tool_policy", "tool policy signature not present");
        info("ci tool policy signature not present; skipping verify-policy");
    } else {
        run.skip("verify_tool_policy", "tool policy not present");
    }
    return true;
}

// Runs the stages in a fixed order and returns false at the first that fails, leaving the later
// ones out. The order matters for the docs: they are refreshed after the audit and again after
// quality, because each refresh takes in the report just written.
bool ci_stages(GateRun& run) {
    const fs::path& root = run.root();
    if (!run.docs_generated()) return false;
    CiReport test(root, package_gate_test_report_path(root, "ci"), "test");
    if (!run.source_checks()) return false;

    // The outcome is kept in a variable so that the temporary report can be dropped before the
    // stage is judged, on failure as well as success.
    const bool tests_passed = run_package_tests(root, test.path(), {}, true) == 0;
    test.worker_done();
    if (!run.stage("tests", tests_passed, "package tests passed", "", "ci tests failed")) return false;
    if (test.is_signed()) {
        run.skip("test_report", "package signature present; skipped persisted test report");
    } else {
        const std::string shown = path_to_generic_utf8(test.path());
        // The outcome passed in is fixed as true: this records where the report went, and the
        // return value has nothing to decide.
        run.stage("test_report", true, "test report written at " + shown, "ci test report: " + shown, "");
    }
    if (!run.bench_and_docs_refresh()) return false;

    CiReport audit(root, package_gate_audit_report_path(root, "ci"), "audit");
    const bool audit_passed = run_audit_command(run.root_text(), audit.path(), {}) == 0;
    audit.worker_done();
    if (!run.stage("audit", audit_passed, "audit passed", "", "ci audit failed")) return false;
    if (audit.is_signed()) {
        run.skip("docs_audit_refresh", "package signature present; skipped persisted audit docs refresh");
    } else {
        ok("ci audit report: " + path_to_generic_utf8(audit.path()));
        // The empty argument is the quality report's place, since that stage has not run yet.
        if (!run.docs("docs_audit_refresh", "refreshed docs with audit summary at ", "ci docs refreshed after audit: ",
                      "ci docs refresh after audit failed", {}, audit.path()))
            return false;
    }
    // The policy is not looked at once the package signature has failed.
    if (!verify_package_signature(run) || !verify_tool_policy(run)) return false;

    CiReport quality(root, package_gate_quality_report_path(root, "ci"), "quality");
    const bool quality_passed = run_quality_command(run.root_text(), quality.path()) == 0;
    quality.worker_done();
    if (!run.stage("quality", quality_passed, "quality gate passed", "", "ci quality gate failed")) return false;
    if (quality.is_signed()) {
        run.skip("docs_quality_refresh", "package signature present; skipped persisted quality docs refresh");
        return true;
    }
    ok("ci quality report: " + path_to_generic_utf8(quality.path()));
    // An empty path stands for a report that was not kept. Each CiReport looked for the signature
    // itself, at its own moment, so the audit and test reports are asked separately here instead
    // of relying on quality's answer.
    return run.docs("docs_quality_refresh", "refreshed docs with quality summary at ",
                    "ci docs refreshed after quality: ", "ci docs refresh after quality failed", quality.path(),
                    audit.is_signed() ? fs::path() : audit.path(), test.is_signed() ? fs::path() : test.path());
}

}  // namespace

// The stages run only when start() succeeds, and the completion line needs both. finish() is
// called in either case and supplies the exit status.
int run_ci_command(const std::string& path_text, const fs::path& report) {
    GateRun run("ci", "zevo.package.ci.v1", report, false);
    if (run.start(path_text, "Zevo CI") && ci_stages(run)) ok("ci completed " + run.package_id());
    return run.finish();
}

int cmd_ci(const Args& args) {
    static constexpr SourceToolCommand kCi = {"Usage: zevopkg ci [path] [--json report.json]",
                                              "ci --json requires an output path", "ci accepts at most one path"};
    // ci has no on/off flags; the option reader still needs a variable to refer to.
    bool unused = false;
    SourceToolOptions options;
    const int early = read_source_tool_options(args, kCi, {}, unused, options);
    return early >= 0 ? early : run_ci_command(options.path, fs::path(options.report));
}

}  // namespace ZevoPkg
