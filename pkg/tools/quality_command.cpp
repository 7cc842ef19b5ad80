// zevopkg quality: the command line and the grading run.
#include <iostream>
#include <string>

#include "core/command_table.h"
#include "core/commands.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "tools/package_root.h"
#include "tools/quality.h"
#include "tools/quality_checks.h"
#include "tools/source_options.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

// Both ways through end in finish_quality_command, so a package without a manifest still gets its
// verdict and, when asked for, its JSON report. An empty manifest is treated like a missing one.
int run_quality_command(const std::string& path_text, const fs::path& report_path, const fs::path& built_docs) {
    const fs::path root = doctor_package_root(path_text);
    const std::string manifest_text = read_all(root / kManifest);
    std::cout << "Zevo package quality\nroot: " << path_to_generic_utf8(root) << '\n';
    QualityReport report;
    if (manifest_text.empty()) {
        grade_missing_manifest(report, root);
        return finish_quality_command(root, "", "", report, report_path);
    }
    QualityManifest manifest;
    manifest.text = manifest_text;
    manifest.name = normalize_name(manifest_field(manifest_text, "name", ""));
    manifest.version = manifest_field(manifest_text, "version", "");
    manifest.main = manifest_field(manifest_text, "main", "");
    std::cout << "package: " << (manifest.name.empty() ? "<unnamed>" : manifest.name) << '@'
              << (manifest.version.empty() ? "0.0.0" : manifest.version) << '\n';
    grade_package(report, root, manifest, built_docs);
    return finish_quality_command(root, manifest.name, manifest.version, report, report_path);
}

int cmd_quality(const Args& args) {
    static constexpr SourceToolCommand kQuality = {"Usage: zevopkg quality [path] [--json report.json]",
                                                   "quality --json requires an output path",
                                                   "quality accepts at most one path"};
    // The option reader takes a list of flags and a bool for them to set, as release uses for
    // "--dry-run". Quality has no such flag, so the list is empty and the bool is never read.
    bool unused = false;
    SourceToolOptions options;
    const int early = read_source_tool_options(args, kQuality, {}, unused, options);
    // Without --json the report text is expected to be empty, and an empty path means no file is
    // written.
    return early >= 0 ? early : run_quality_command(options.path, fs::path(options.report));
}

}  // namespace ZevoPkg
