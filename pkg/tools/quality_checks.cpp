// The quality checks: a passing check earns all its points, any other
// outcome none.
#include "tools/quality_checks.h"

#include <cstdint>
#include <string>

#include "core/dependency_specs.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/package_files.h"
#include "core/versions.h"
#include "core/whole_files.h"
#include "tools/dependency_state.h"
#include "tools/test_discovery.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The points count as possible in both outcomes, so a missed check lowers the score and leaves the
// scale alone. With "warn" only the points are lost; with "fail" quality_passed is false whatever
// the score.
void check(QualityReport& report, bool passed, std::int32_t points, std::string pass_message,
           const char* other_status, std::string other_message) {
    if (passed)
        quality_item(report, "pass", points, points, std::move(pass_message));
    else
        quality_item(report, other_status, 0, points, std::move(other_message));
}

// Lock file and install state when dependencies are declared; one item
// otherwise.
void grade_dependencies(QualityReport& report, const fs::path& root, const std::string& manifest) {
    const std::vector<DependencySpec> deps = manifest_dependency_specs(manifest);
    if (deps.empty()) {
        // These 15 points equal the 5 and 10 of the two items below, so the total stays the same
        // with or without dependencies.
        quality_item(report, "pass", 15, 15, "dependencies: none");
        return;
    }
    check(report, fs::exists(root / kLockfile), 5, "lockfile present", "warn",
          "lockfile missing for package with dependencies");
    const DependencyInstallState installed = dependency_install_state(root, deps);
    const std::string state = "dependency install state: " + std::to_string(deps.size()) + " declared, " +
                              std::to_string(installed.missing) + " missing, " + std::to_string(installed.mismatched) +
                              " version mismatched";
    // There is no part credit: with 3 declared, 1 missing and 0 mismatched the item earns 0 of 10.
    // The same text serves both outcomes, as the counts tell them apart.
    check(report, installed.missing == 0 && installed.mismatched == 0, 10, state, "fail", state);
}

}  // namespace

// The possible points add up to 100: 20 for the manifest and its fields, 10 for the main file, 5
// for sources, 15 for tests, 10 for documentation, 15 for dependencies, 20 for the audit and 5 for
// the signature. Keep that sum when changing a check, because the grade limits are plain scores
// and not percentages.
void grade_package(QualityReport& report, const fs::path& root, const QualityManifest& m, const fs::path& built_docs) {
    quality_item(report, "pass", 5, 5, "manifest present");
    check(report, !m.name.empty(), 5, "manifest name: " + m.name, "fail", "manifest missing name");
    check(report, !m.version.empty(), 5, "manifest version: " + m.version, "warn", "manifest missing version");
    check(report, !m.main.empty(), 5, "manifest main: " + m.main, "fail", "manifest missing main");
    const fs::path main_path = root / m.main;
    // The test for an empty main is needed: root joined with an empty name still names the root
    // folder, which exists.
    check(report, !m.main.empty() && fs::exists(main_path), 10, "main file exists", "fail",
          "main file missing: " + path_to_generic_utf8(main_path));
    const std::size_t sources = package_zevo_files(root).size();
    const std::string source_line = "Zevo source files: " + std::to_string(sources);
    // With no sources the line reads "Zevo source files: 0", the very text a rule in
    // quality_report.cpp looks for to choose the action.
    check(report, sources > 0, 5, source_line, "fail", source_line);
    const std::size_t tests = discover_tests(root).size();
    check(report, tests > 0, 15, "tests found: " + std::to_string(tests), "warn",
          "no tests found under tests/ or test_*.zevo");
    const bool docs =
        fs::exists(root / "README.md") || fs::exists(root / "readme.md") || fs::exists(root / "docs" / "index.html") ||
        (!built_docs.empty() && fs::exists(built_docs / "index.html"));
    check(report, docs, 10, "README.md or docs/index.html present", "warn",
          "README.md or generated docs/index.html missing");
    grade_dependencies(report, root, m.text);
    grade_security_audit(report, root);
    const fs::path signature = root / kSignature;
    // An empty signature file counts as missing.
    check(report, fs::exists(signature) && !read_all(signature).empty(), 5, "package signature present", "warn",
          "package signature missing; run zevopkg sign");
}

// The points match the groups of grade_package and again make 100, so the score line reads 0/100
// with 3 errors and 4 warnings.
void grade_missing_manifest(QualityReport& report, const fs::path& root) {
    quality_item(report, "fail", 0, 20, "package manifest missing: " + path_to_generic_utf8(root / kManifest));
    quality_item(report, "fail", 0, 15, "source layout cannot be checked without a manifest");
    quality_item(report, "warn", 0, 15, "tests not checked");
    quality_item(report, "warn", 0, 10, "README.md or docs/index.html missing");
    quality_item(report, "warn", 0, 15, "dependency hygiene not checked");
    quality_item(report, "fail", 0, 20, "security audit cannot run without a package root");
    quality_item(report, "warn", 0, 5, "package signature missing");
}

}  // namespace ZevoPkg
