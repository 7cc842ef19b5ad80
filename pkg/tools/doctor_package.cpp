// The doctor's package block.
#include <string>
#include <system_error>

#include "core/dependency_specs.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "tools/dependency_state.h"
#include "tools/doctor.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

// Only an absent or empty manifest ends the block early; after that each check runs whatever the
// one before it found, so one pass can report several problems.
void doctor_check_package(DoctorReport& report, const fs::path& root) {
    const fs::path manifest_path = root / kManifest;
    const std::string manifest = read_all(manifest_path);
    if (manifest.empty()) {
        doctor_warn(report, "package manifest not found at " + path_to_generic_utf8(manifest_path) +
                                "; run zevopkg init for a package");
        return;
    }

    const std::string name = normalize_name(manifest_field(manifest, "name", ""));
    const std::string version = manifest_field(manifest, "version", "0.0.0");
    // The name is tested after normalizing, so one that normalizes to nothing is an error too. A
    // missing version is no finding: the row then shows 0.0.0 after the @ sign.
    if (name.empty())
        doctor_error(report, "package manifest is missing name");
    else
        doctor_ok(report, "package manifest: " + name + "@" + version);

    const std::string main = manifest_field(manifest, "main", "");
    if (main.empty()) {
        doctor_warn(report, "package manifest has no main field");
    } else {
        const fs::path main_path = root / main;
        // A missing main field is only a warning, but a field that names an absent path is an
        // error and so fails the doctor.
        if (doctor_path_present(main_path))
            doctor_ok(report, "package main: " + path_to_generic_utf8(main_path));
        else
            doctor_error(report, "package main file missing: " + path_to_generic_utf8(main_path));
    }

    const std::vector<DependencySpec> deps = manifest_dependency_specs(manifest);
    if (deps.empty()) {
        doctor_ok(report, "dependencies: none");
    } else {
        // Three dependencies, one without a folder and one outside its constraint, give a single
        // warning with "1 missing, 1 version mismatched"; the names are not listed.
        const DependencyInstallState state = dependency_install_state(root, deps);
        if (state.missing == 0 && state.mismatched == 0)
            doctor_ok(report, "dependencies installed and satisfy constraints: " + std::to_string(deps.size()));
        else
            doctor_warn(report, "dependency issues: " + std::to_string(state.missing) + " missing, " +
                                    std::to_string(state.mismatched) + " version mismatched; run zevopkg restore");
    }

    const fs::path lock = root / kLockfile;
    // A package with neither dependencies nor a lock file gets no row, as it has nothing to lock.
    if (doctor_path_present(lock))
        doctor_ok(report, "lockfile: " + path_to_generic_utf8(lock));
    else if (!deps.empty())
        doctor_warn(report, "lockfile missing for package with dependencies; run zevopkg lock");
}

}  // namespace ZevoPkg
