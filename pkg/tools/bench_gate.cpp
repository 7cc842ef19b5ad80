/*
 * Runs the bench command as a gate configured by the package manifest. The settings are read first
 * and decide between skipping, refusing and running; then a place for the JSON report is chosen, a
 * command line is built, and the bench function is called with it. Its status is returned
 * unchanged. The caller passes in that function, and the shorter entry point supplies cmd_bench.
 */
#include "tools/bench_gate.h"

#include <memory>
#include <system_error>

#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "platform/temp_file.h"
#include "tools/bench_metrics.h"
#include "tools/engine_runs.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The found flags tell an absent field from one that is present but false or empty, which the gate
// treats differently.
struct GateSettings {
    bool bench_found = false, bench = false;
    bool python_found = false;
    std::string python;
    bool has_min = false;
    double min_speedup = 0;
    bool report_found = false;
    std::string report;
};

GateSettings read_settings(const std::string& manifest) {
    GateSettings g;
    g.bench = manifest_bool_option(manifest, "bench", false, g.bench_found);
    g.python = manifest_string_field(manifest, "bench_python", "", &g.python_found);
    bool min_is_string = false;
    const std::string min_text = manifest_string_field(manifest, "bench_min_speedup", "", &min_is_string);
    std::string bare;
    // The minimum may be written as a string or as a bare number, so "1.5" and 1.5 give the same
    // setting.
    if (min_is_string) {
        g.has_min = parse_double_arg(min_text, g.min_speedup);
    } else if (json_signed_number_text(manifest, "bench_min_speedup", bare)) {
        g.has_min = parse_double_arg(bare, g.min_speedup);
    }
    g.report = manifest_string_field(manifest, "bench_report", "", &g.report_found);
    return g;
}

}  // namespace

int run_manifest_bench_gate_with(const fs::path& root, const std::string& manifest, const std::string& stage,
                                 const std::function<int(const Args&)>& bench, bool into_package) {
    const GateSettings g = read_settings(manifest);
    // An explicit false wins over the other bench fields. Without it, any one of them is enough to
    // turn the gate on.
    if (g.bench_found && !g.bench) {
        info(stage + " bench disabled by manifest");
        return 0;
    }
    if (!g.bench && !g.python_found && !g.has_min && !g.report_found) {
        info(stage + " bench not configured; skipping");
        return 0;
    }
    if (g.has_min && g.min_speedup < 0) {
        err(stage + " bench_min_speedup must be non-negative");
        return 1;
    }

    // A signed package is not written into during ci: its report would
    // change the files the signature covers.
    std::unique_ptr<ZevoTempFile> temporary;
    fs::path report;
    const bool signed_ci = stage == "ci" && !g.report.empty() && fs::exists(root / kSignature);
    if (signed_ci) info("ci package signature present; writing bench report to a temporary path");
    // True when a report was asked for but must stay out of the package: in a signed ci run, or
    // when into_package is false.
    const bool kept_out = signed_ci || (!into_package && !g.report.empty());
    if (kept_out && !signed_ci) info(stage + " dry run; writing bench report to a temporary path");
    if (!g.report.empty() && !kept_out) {
        fs::path kept = fs::path(g.report);
        if (kept.is_relative()) kept = root / kept;
        std::error_code ec;
        report = fs::absolute(kept, ec);
        if (ec) report = kept;
        report = report.lexically_normal();
    } else {
        temporary = std::make_unique<ZevoTempFile>(stage + "_bench_", ".json");
        // Closed but kept, so that the bench can open and write the file by its path.
        temporary->close();
        report = temporary->path();
    }

    Args args = {"zevopkg", "bench", argument_path(root), "--json", path_to_utf8(report)};
    if (g.has_min) {
        args.push_back("--min-speedup");
        args.push_back(bench_json_number(g.min_speedup));
    }
    if (g.python_found && !g.python.empty()) {
        args.push_back("--python");
        // Passed on unresolved, because cmd_bench itself looks a relative script up from the
        // package root.
        args.push_back(g.python);
    }
    const int status = bench(args);
    // Released after the call and not before, since the bench writes its report to that path.
    temporary.reset();
    if (status == 0) {
        ok(stage + " bench passed");
        if (!kept_out && !g.report.empty()) ok(stage + " bench report: " + path_to_generic_utf8(report));
    }
    return status;
}

int run_manifest_bench_gate(const fs::path& root, const std::string& manifest, const std::string& stage,
                            bool into_package) {
    return run_manifest_bench_gate_with(root, manifest, stage, cmd_bench, into_package);
}

}  // namespace ZevoPkg
