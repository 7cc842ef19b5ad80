/*
 * Lists the installed packages by walking the packages folder, then compares each with the
 * registry. The index is read first, since without it nothing can be judged. The root manifest's
 * specs then limit which registry version counts as the latest for a package, and only those older
 * than that version are returned, in the order of the installed list.
 */
#include "core/outdated_packages.h"

#include <algorithm>
#include <system_error>

#include "core/dependency_specs.h"
#include "core/file_names.h"
#include "core/json_readers.h"
#include "core/store_staging.h"
#include "core/text.h"
#include "core/versions.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

std::vector<InstalledPackage> installed_packages() {
    std::vector<InstalledPackage> packages;
    std::error_code ec;
    if (!fs::exists(kPackages, ec)) return packages;
    // A failed open or step ends the walk without throwing, and the packages gathered so far are
    // still returned.
    for (fs::directory_iterator it(kPackages, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_staging_name(it->path()) || !it->is_directory(ec)) continue;
        const std::string manifest = read_all(it->path() / kManifest);
        if (manifest.empty()) continue;
        packages.push_back({normalize_name(manifest_field(manifest, "name", it->path().filename().string())),
                            manifest_field(manifest, "version", "0.0.0"), it->path()});
    }
    // Directory order is unspecified; folders whose manifests give the same name keep the order of
    // the walk.
    std::stable_sort(packages.begin(), packages.end(),
                     [](const InstalledPackage& a, const InstalledPackage& b) { return a.name < b.name; });
    return packages;
}

std::vector<OutdatedPackage> find_outdated_packages(const std::string& filter, std::string& error) {
    error.clear();
    std::vector<OutdatedPackage> outdated;
    const std::string index = registry_index_text();
    if (index.empty()) {
        error = "registry index not found; set ZEVO_REGISTRY or ZEVO_REGISTRY_URL";
        return outdated;
    }
    const std::vector<RegistryPackage> registry = parse_registry_packages(index);
    const std::vector<DependencySpec> specs = manifest_dependency_specs(read_all(kManifest));
    // Installed names are normalised, so the filter must be too; an empty result selects every
    // package.
    const std::string wanted = normalize_name(filter);
    bool examined = false;
    for (const InstalledPackage& p : installed_packages()) {
        if (!wanted.empty() && wanted != p.name) continue;
        // Set before the version check, so a package that is up to date gives an empty list
        // without an error.
        examined = true;
        const auto named = std::find_if(specs.begin(), specs.end(),
                                        [&](const DependencySpec& s) { return s.name == p.name; });
        const std::string spec = named == specs.end() ? "" : named->spec;
        RegistryPackage latest;
        // Installed 1.2.0 against an allowed 1.3.0 is listed; an equal or newer installed version
        // is not.
        if (latest_registry_package(registry, p.name, dependency_constraint(p.name, spec), latest) &&
            compare_versions(p.version, latest.version) == -1)
            outdated.push_back({p, latest, spec});
    }
    if (!wanted.empty() && !examined) error = "installed package not found: " + wanted;
    return outdated;
}

}  // namespace ZevoPkg
