/*
 * Sorts each declared dependency by the state of its store folder: absent, or present with a
 * version outside its constraint; one dependency adds to at most one of the two counts.
 */
#include "tools/dependency_state.h"

#include <string>
#include <system_error>

#include "core/file_names.h"
#include "core/folder_names.h"
#include "core/json_readers.h"
#include "core/versions.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

DependencyInstallState dependency_install_state(const fs::path& root, const std::vector<DependencySpec>& deps) {
    DependencyInstallState state;
    for (const DependencySpec& dep : deps) {
        const fs::path dir = root / kPackages / dep.name;
        std::error_code ec;
        // A name that is not a plain folder name counts as missing without the disk being asked,
        // because the name test comes first.
        if (!is_plain_folder_name(dep.name) || !fs::exists(dir, ec)) {
            ++state.missing;
            continue;
        }
        const std::string installed = manifest_field(read_all(dir / kManifest), "version", "0.0.0");
        if (!version_satisfies_constraint(installed, dependency_constraint(dep.name, dep.spec))) ++state.mismatched;
    }
    return state;
}

}  // namespace ZevoPkg
