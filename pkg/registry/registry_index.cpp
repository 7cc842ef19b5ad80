/*
 * Builds a registry's index.json from its version folders, reads such an index back into records,
 * and picks the highest version that fits a name and constraint. Writing scans the folders under
 * the registry lock. Reading takes the text from the HTTP registry when a URL is set, and
 * otherwise from the local file, which is built first when missing. A lookup goes through
 * RegistryIndexView, which groups the records by normalized name.
 */
#include "registry/registry_index.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "core/json_readers.h"
#include "core/store_staging.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/versions.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"
#include "registry/registry_lock.h"
#include "registry/registry_yanks.h"
#include "trust/package_hash.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Directory listings come in no fixed order; sorting makes the index text the same for the same
// folders. "latest" is skipped among versions because it is a copy of one and would list it twice.
std::vector<fs::path> sorted_folders(const fs::path& dir, bool skip_latest) {
    std::vector<fs::path> folders;
    if (!fs::exists(dir)) return folders;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (!e.is_directory()) continue;
        if (skip_latest && e.path().filename() == "latest") continue;
        if (is_staging_name(e.path())) continue;  // a version still being published
        folders.push_back(e.path());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace

std::string registry_index_text() {
    const std::string url = registry_url();
    if (!url.empty()) return http_get_text(url + "/index.json");
    const fs::path index = registry_root() / "index.json";
    if (!fs::exists(index)) write_registry_index();
    return read_all(index);
}

std::vector<RegistryPackage> parse_registry_packages(std::string_view text) {
    std::vector<RegistryPackage> packages;
    for_each_flat_object(text, [&](std::string_view object) {
        std::size_t name_begin = 0, name_end = 0, version_begin = 0, version_end = 0;
        // The name has to stand before the version in the object, as write_registry_index puts
        // them; an object that lacks either or has them the other way round is passed over.
        if (!find_string_value(object, "name", name_begin, name_end) ||
            !find_string_value(object, "version", version_begin, version_end) || name_end >= version_begin)
            return;
        RegistryPackage p;
        p.name = json_unescape(object.substr(name_begin, name_end - name_begin));
        p.version = json_unescape(object.substr(version_begin, version_end - version_begin));
        p.bundle = manifest_field(object, "bundle", "");
        p.hash = manifest_field(object, "hash", "");
        p.owner = manifest_field(object, "owner", "");
        p.yanked = json_bool_field_near(object, "yanked", false);
        packages.push_back(std::move(p));
    });
    // Versions are compared as plain text here, so "1.10.0" comes before "1.9.0". This order is
    // for stable output; which version is higher is decided by compare_versions. Entries with
    // equal name and version keep the order of the text.
    std::stable_sort(packages.begin(), packages.end(), [](const RegistryPackage& a, const RegistryPackage& b) {
        return std::tie(a.name, a.version) < std::tie(b.name, b.version);
    });
    return packages;
}

bool latest_registry_package(const std::vector<RegistryPackage>& packages, std::string_view name,
                             std::string_view constraint, RegistryPackage& out) {
    const std::string wanted = normalize_name(name);
    // Points into the caller's list and is copied out at the end; without a match, out is left
    // untouched.
    const RegistryPackage* choice = nullptr;
    for (const RegistryPackage& p : packages) {
        if (p.yanked || normalize_name(p.name) != wanted) continue;
        if (!version_satisfies_constraint(p.version, constraint)) continue;
        // Replaces the choice only when it is the lower one, so the first of equal versions stays.
        if (!choice || compare_versions(choice->version, p.version) == -1) choice = &p;
    }
    if (!choice) return false;
    out = *choice;
    return true;
}

RegistryIndexView::RegistryIndexView(std::string_view text) : have_index_(!text.empty()) {
    // The parsed order is kept inside each group, so the first of equal
    // versions is the same one the whole list would give.
    for (RegistryPackage& p : parse_registry_packages(text)) {
        // Taken before the record is moved into its group, since the move may empty p.name.
        std::string key = normalize_name(p.name);
        by_name_[std::move(key)].push_back(std::move(p));
    }
}

bool RegistryIndexView::select(std::string_view name, std::string_view constraint, RegistryPackage& out,
                               std::string& error) const {
    // No index at all gets its own message, so that a missing setting is not taken for a missing
    // package.
    if (!have_index_) {
        error = "registry index not found; set ZEVO_REGISTRY or ZEVO_REGISTRY_URL";
        return false;
    }
    const auto group = by_name_.find(normalize_name(name));
    if (group != by_name_.end() && latest_registry_package(group->second, name, constraint, out)) return true;
    error = "registry package not found for " + normalize_name(name);
    const std::string trimmed = trim_copy(constraint);
    if (!trimmed.empty()) error += " satisfying " + trimmed;
    return false;
}

// Loads and parses the index on each call; for several lookups, one RegistryIndexView saves the
// repeats.
bool select_registry_package(std::string_view name, std::string_view constraint, RegistryPackage& out,
                             std::string& error) {
    return RegistryIndexView(registry_index_text()).select(name, constraint, out, error);
}

int write_registry_index() {
    const fs::path root = registry_root();
    // The root must exist before the lock on it is taken.
    fs::create_directories(root);
    // Under the lock, so the yanks read here are the ones the index gets.
    RegistryLock lock;
    if (std::string why; !lock.acquire(root, why)) return 1;
    const std::map<std::string, RegistryYankRecord> yanks = parse_registry_yanks(read_all(root / "yanks.json"));
    std::string text = "{\n  \"packages\": [\n";
    bool first = true;
    for (const fs::path& package : sorted_folders(root, false)) {
        for (const fs::path& folder : sorted_folders(package, true)) {
            const std::string manifest = read_all(folder / "zevo.pkg.json");
            // Manifest values come first; the folder names stand in for fields that are missing.
            const std::string name = normalize_name(manifest_field(manifest, "name", package.filename().string()));
            const std::string version = manifest_field(manifest, "version", folder.filename().string());
            std::string entry = "{\"name\":\"" + json_escape(name) + "\",\"version\":\"" + json_escape(version) +
                                "\",\"bundle\":\"" + json_escape(name + "/" + version + "/package.zevobundle.json") +
                                "\",\"hash\":\"" + package_hash(folder) + "\"";
            // Yank records are looked up from the folders found, so one for a version without a
            // folder adds no entry. The key is built from the same name and version that the entry
            // shows.
            const auto yank = yanks.find(registry_yank_key(name, version));
            if (yank != yanks.end())
                entry += ",\"yanked\":true,\"yankReason\":\"" + json_escape(yank->second.reason) + "\",\"yankedAt\":\"" +
                         json_escape(yank->second.at) + "\"";
            text += (first ? "    " : ",\n    ") + entry + "}";
            first = false;
        }
    }
    text += "\n  ]\n}\n";
    return write_all(root / "index.json", text) ? 0 : 1;
}

}  // namespace ZevoPkg
