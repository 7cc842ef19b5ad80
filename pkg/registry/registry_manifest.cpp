/*
 * Fetches the manifest text of one package version from whichever registry is configured. The name
 * is normalised once, and that key serves both the folder path and the bundle request.
 */
#include "registry/registry_manifest.h"

#include "core/dependency_specs.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/folder_names.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/package_bundles.h"
#include "registry/registry_location.h"

namespace ZevoPkg {

std::string registry_package_manifest(const std::string& name, const std::string& version) {
    const std::string key = normalize_name(name);
    if (registry_url().empty()) {
        // An index entry's name and version become folders only as plain names.
        const bool plain_name = is_plain_folder_name(key);
        // Both values become path components below, so they are checked before any path is built.
        // The name is tested in its normalised form because that is the folder actually opened.
        if (!plain_name || !is_plain_folder_name(version)) {
            err("refusing to read registry manifest: " +
                (plain_name ? not_plain_folder_name("version", version) : not_plain_folder_name("package name", key)));
            return "";
        }
        return read_all(registry_root() / key / version / kManifest);
    }
    const std::string bundle = http_get_text(registry_bundle_url(PackageRef{key, version}));
    std::string manifest;
    if (bundle.empty() || !bundle_file_text(bundle, kManifest, manifest)) return "";
    return manifest;
}

}  // namespace ZevoPkg
