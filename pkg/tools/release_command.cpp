// zevopkg release: the ci checks with every report kept under artifacts,
// then signing, grading, the last documentation refresh, signing again
// and publishing (or, in a dry run, only validating the publication, with
// the documentation and reports written outside the package).
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "docs/docs_inputs.h"
#include "registry/publish.h"
#include "tools/gate_pipeline.h"
#include "tools/gate_run.h"
#include "tools/quality.h"
#include "tools/source_options.h"
#include "tools/test_runner.h"
#include "trust/audit/audit.h"
#include "trust/package_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// A dry run checks that the package could be signed and leaves its
// zevo.pkg.sig as it is: rewriting it there would publish later what the
// dry run signed, with whatever key (or none) it ran with.
bool sign_stage(GateRun& run, const char* name, bool dry_run, const std::string& pass_message,
                const std::string& pass_line, const char* failure) {
    const fs::path& root = run.root();
    if (!dry_run) return run.stage(name, write_package_signature(root), pass_message, pass_line, failure);
    return run.stage(name, package_signature_would_write(root), "package signature checked; dry run leaves it unwritten",
                     "release dry run would sign: " + path_to_generic_utf8(root / kSignature), failure);
}

bool release_stages(GateRun& run, bool dry_run) {
    const fs::path& root = run.root();
    // A dry run writes its reports outside the package.
    const fs::path test = package_gate_test_report_path(run.output_root(), "release");
    const fs::path audit = package_gate_audit_report_path(run.output_root(), "release");
    const fs::path quality = package_gate_quality_report_path(run.output_root(), "release");
    const std::string signature = path_to_generic_utf8(root / kSignature);
    if (!run.docs_generated() || !run.source_checks()) return false;
    if (!run.stage("tests", run_package_tests(root, test, {}, true) == 0, "package tests passed", "",
                   "release tests failed"))
        return false;
    const std::string test_shown = path_to_generic_utf8(test);
    run.stage("test_report", true, "test report written at " + test_shown, "release test report: " + test_shown, "");
    return run.bench_and_docs_refresh() &&
           run.stage("audit", run_audit_command(run.root_text(), audit, {}) == 0, "audit passed",
                     "release audit report: " + path_to_generic_utf8(audit), "release audit failed") &&
           run.docs("docs_audit_refresh", "refreshed docs with audit summary at ",
                    "release docs refreshed after audit: ", "release docs refresh after audit failed", {}, audit) &&
           sign_stage(run, "sign", dry_run, "package signature written", "release signed: " + signature,
                      "release signing failed") &&
           run.stage("quality", run_quality_command(run.root_text(), quality, run.output_root() / "docs") == 0, "quality gate passed",
                     "release quality report: " + path_to_generic_utf8(quality), "release quality gate failed") &&
           run.docs("docs_quality_refresh", "refreshed docs with quality summary at ",
                    "release docs refreshed after quality: ", "release docs refresh after quality failed", quality,
                    audit, test) &&
           sign_stage(run, "sign_refresh", dry_run, "package signature refreshed after quality docs",
                      "release signature refreshed: " + signature, "release final signing failed") &&
           run.stage("publish", run_publish_command(run.root_text(), {}, dry_run) == 0,
                     dry_run ? "dry-run publish validation passed" : "package published", "",
                     dry_run ? "release dry-run publish validation failed" : "release publish failed");
}

}  // namespace

int run_release_command(const std::string& path_text, const fs::path& report, bool dry_run) {
    GateRun run("release", "zevo.package.release.v1", report, dry_run);
    if (run.start(path_text, "Zevo release") && release_stages(run, dry_run))
        ok((dry_run ? "release dry-run completed " : "release completed ") + run.package_id());
    return run.finish();
}

int cmd_release(const Args& args) {
    static constexpr SourceToolCommand kRelease = {"Usage: zevopkg release [path] [--dry-run] [--json report.json]",
                                                   "release --json requires an output path",
                                                   "release accepts at most one path"};
    bool dry_run = false;
    SourceToolOptions options;
    const int early = read_source_tool_options(args, kRelease, {{"--dry-run", true}}, dry_run, options);
    return early >= 0 ? early : run_release_command(options.path, fs::path(options.report), dry_run);
}

}  // namespace ZevoPkg
