// `zevopkg install <path|file|name[@version|range]> [--json report.json]`.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "commands/install.h"
#include "core/commands.h"
#include "core/console_lines.h"
#include "core/created_folder.h"
#include "core/dependency_specs.h"
#include "core/digests.h"
#include "core/file_names.h"
#include "core/folder_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/one_word_options.h"
#include "core/package_store.h"
#include "core/store_staging.h"
#include "core/text.h"
#include "core/versions.h"
#include "core/whole_files.h"
#include "docs/default_manifest.h"
#include "registry/advisories.h"
#include "registry/http_transport.h"
#include "registry/package_bundles.h"
#include "registry/package_copy.h"
#include "registry/registry_index.h"
#include "registry/registry_location.h"
#include "trust/fetched_package.h"
#include "trust/package_hash.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// True when one of the two folders lies inside the other (or they are the
// same): copying would then read what it deletes or writes.
bool overlaps(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path x = fs::weakly_canonical(fs::absolute(a), ec);
    const fs::path y = fs::weakly_canonical(fs::absolute(b), ec);
    auto within = [](const fs::path& inner, const fs::path& outer) {
        auto i = inner.begin();
        for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
            if (o->empty()) continue;  // a trailing separator
            if (i == inner.end() || *i != *o) return false;
        }
        return true;
    };
    return within(x, y) || within(y, x);
}

std::string source_stem(const std::string& spec) {
    std::string text = spec;
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return fs::path(text).stem().string();
}

std::string single_file_manifest(const std::string& name) {
    const std::string e = json_escape(name);
    return "{\n  \"name\": \"" + e + "\",\n  \"version\": \"0.1.0\",\n  \"main\": \"" + e +
           ".zevo\",\n  \"dependencies\": {}\n}\n";
}

bool write_install_json_report(const std::string& report, const std::string& requested, const std::string& name,
                               const std::string& version, const std::string& source, const fs::path& destination,
                               bool from_registry, bool remote, bool recorded) {
    auto str = [](const std::string& s) { return "\"" + json_escape(s) + "\""; };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    std::string out = "{\n";
    out += "  \"schema\": \"zevo.package.install.v1\",\n";
    out += "  \"requested\": " + str(requested) + ",\n";
    out += "  \"package\": " + str(name) + ",\n";
    out += "  \"version\": " + str(version) + ",\n";
    out += "  \"passed\": true,\n";
    out += "  \"source\": " + str(source) + ",\n";
    out += "  \"destination\": " + str(path_to_generic_utf8(destination)) + ",\n";
    out += "  \"from_registry\": " + flag(from_registry) + ",\n";
    out += "  \"remote\": " + flag(remote) + ",\n";
    out += "  \"dependency_recorded\": " + flag(recorded) + "\n";
    out += "}\n";
    return write_all(report, out);
}

int fail(const std::string& message) {
    err(message);
    return 1;
}

}  // namespace

fs::path resolve_source(const std::string& spec) {
    if (present(spec)) return spec;
    if (present(spec + ".zevo")) return spec + ".zevo";
    const PackageRef ref = parse_package_ref(spec);
    const fs::path folder = registry_root() / ref.name;
    std::error_code ec;
    if (!ref.name.empty() && is_plain_folder_name(ref.name) && fs::is_directory(folder, ec)) {
        const bool range = is_version_range_spec(ref.version);
        // A version joins the path only as one plain folder name.
        if (!ref.version.empty() && ref.version != "latest" && !range && is_plain_folder_name(ref.version) &&
            fs::is_directory(folder / ref.version, ec))
            return folder / ref.version;
        // Only an unversioned spec takes the highest folder: an exact
        // version that has no folder is not there.
        if (ref.version.empty() || ref.version == "latest") {
            std::vector<std::string> versions;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string v = it->path().filename().string();
                if (v != "latest" && !is_staging_name(v) && it->is_directory()) versions.push_back(v);
            }
            std::stable_sort(versions.begin(), versions.end(),
                             [](const std::string& a, const std::string& b) { return compare_versions(a, b) < 0; });
            if (!versions.empty()) return folder / versions.back();
        }
    }
    return spec;
}

namespace {

struct Installed {
    std::string name, version, source_text;
    fs::path destination;
    bool from_registry = false, remote = false;
};

bool exact_version(const std::string& version) {
    return !version.empty() && version != "latest" && !is_version_range_spec(version);
}

// For an exact version the index does not hold: the error naming the
// versions it holds of that name. Empty when it holds that version or none.
std::string missing_version_message(const PackageRef& ref) {
    std::vector<std::string> versions;
    for (const RegistryPackage& p : parse_registry_packages(registry_index_text())) {
        if (normalize_name(p.name) != ref.name) continue;
        if (p.version == ref.version) return "";
        versions.push_back(p.version);
    }
    if (versions.empty()) return "";
    std::stable_sort(versions.begin(), versions.end(),
                     [](const std::string& a, const std::string& b) { return compare_versions(a, b) < 0; });
    versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
    std::string listed;
    for (const std::string& v : versions) listed += (listed.empty() ? "" : ", ") + v;
    return "registry package not found: " + ref.name + "@" + ref.version + " (the registry holds " + listed + ")";
}

// A registry must deliver what was asked: the package of that name, at the
// version asked for or one satisfying the range. `ref` holds the request
// (its version "latest" when none was given).
bool served_as_asked(const PackageRef& ref, const std::string& manifest, const std::string& version,
                     std::string& why) {
    const std::string name = normalize_name(manifest_field(manifest, "name", ref.name));
    if (name == ref.name && version_satisfies_constraint(version, ref.version)) return true;
    const bool unversioned = ref.version.empty() || ref.version == "latest";
    why = "refusing to install " + ref.name + (unversioned ? "" : "@" + ref.version) + ": the registry served " + name +
          "@" + version;
    return false;
}

// The locked content, when the caller names it, is the only one accepted.
bool content_as_locked(const fs::path& staged, const Installed& done, const std::string& locked_hash,
                       std::string& why) {
    if (locked_hash.empty()) return true;
    const std::string actual = package_hash(staged);
    if (actual == locked_hash) return true;
    why = "refusing to install " + done.name + "@" + done.version + ": it hashes " + actual +
          ", the lock file records " + locked_hash;
    return false;
}

// Asks the registry index for the reference; a pick sets its version and
// names the local source that version would have.
bool pick_from_index(PackageRef& ref, fs::path& source) {
    RegistryPackage picked;
    std::string ignored;
    if (!select_registry_package(ref.name, ref.version == "latest" ? "" : ref.version, picked, ignored)) return false;
    ref.version = picked.version;
    source = resolve_source(ref.name + "@" + ref.version);
    return true;
}

// Records the dependency, writes the report and says so.
int finish_install(const Installed& done, const std::string& spec, bool record_dependency, const std::string& report,
                   const std::string& closing) {
    if (record_dependency)
        set_dependency(done.name, done.from_registry ? "registry:" + done.name + "@" + done.version
                                                     : "file:packages/" + done.name);
    if (!report.empty()) {
        if (!write_install_json_report(report, spec, done.name, done.version, done.source_text, done.destination,
                                       done.from_registry, done.remote, record_dependency))
            return fail("failed to write install JSON report: " + path_to_generic_utf8(report));
        ok("install report written: " + path_to_generic_utf8(report));
    }
    ok(closing);
    return 0;
}

// A registry package that an active critical advisory blocks leaves no
// store folder behind.
bool blocked_by_advisory(const Installed& done) {
    if (!check_install_advisories(done.name, done.version)) return false;
    std::uintmax_t removed = 0;
    std::string ignored;
    remove_folder_whole(done.destination, removed, ignored);
    return true;
}

}  // namespace

int install_package(const std::string& spec, bool record_dependency, const std::string& report,
                    const std::string& locked_hash) {
    if (spec.empty()) return fail("install requires a local file or directory");
    PackageRef ref = parse_package_ref(spec);
    const bool path_like = spec.find_first_of("/\\:") != std::string::npos;
    fs::path source;
    if (path_like || !(ref.version == "latest" || is_version_range_spec(ref.version)) || !pick_from_index(ref, source))
        source = resolve_source(spec);
    if (!path_like && !present(source)) pick_from_index(ref, source);

    Installed done;
    std::error_code ec;
    if (!present(source)) {
        // An exact version the registry lacks is named with the ones it has.
        auto not_found = [&](const std::string& otherwise) {
            const std::string missing = !path_like && exact_version(ref.version) ? missing_version_message(ref) : "";
            return fail(missing.empty() ? otherwise : missing);
        };
        const std::string url = registry_bundle_url(ref);
        if (url.empty()) return not_found("package source not found: " + spec + " (set ZEVO_REGISTRY or ZEVO_REGISTRY_URL)");
        std::unique_ptr<ZevoTempFile> bundle;
        std::string why;
        if (!http_get_bundle(url, bundle, why)) return not_found(why.empty() ? "registry package not found: " + url : why);
        done.name = ref.name;
        if (!is_plain_folder_name(done.name))
            return fail("refusing to install '" + spec + "': its package name '" + done.name + "' is not one plain folder name");
        // Unpacked and checked outside the store first: nothing unverified
        // lands in packages/.
        const PrivateScratchFolder scratch("zevo_install_");
        const fs::path unpacked = scratch.root() / "package";
        if (scratch.root().empty() || !extract_package_bundle_file(bundle->path(), unpacked))
            return fail("failed to extract registry bundle: " + url);
        const std::string manifest = read_all(unpacked / kManifest);
        done.version = manifest_field(manifest, "version", ref.version);
        if (!served_as_asked(ref, manifest, done.version, why)) return fail(why);
        if (!check_registry_package(unpacked, done.name, exact_version(ref.version) ? ref.version : done.version,
                                    sha256_file(bundle->path()), why))
            return fail(why);
        done.destination = package_dir(done.name);
        const CreatedFolder store(kPackages);  // gone again if this install fails
        // The store gets the checked copy, staged beside its folder.
        StagedFolder stage(done.destination);
        if (!stage.ready() || !copy_package_tree(unpacked, stage.path(), {}, why))
            return fail("failed to extract registry bundle: " + url);
        if (!content_as_locked(stage.path(), done, locked_hash, why)) return fail(why);
        done.source_text = url;
        done.from_registry = done.remote = true;
        if (blocked_by_advisory(done)) return 1;
        if (!stage.commit(why)) return fail("failed to place " + path_to_generic_utf8(done.destination) + ": " + why);
        return finish_install(done, spec, record_dependency, report,
                              "installed " + done.name + "@" + done.version + " -> " +
                                  path_to_generic_utf8(done.destination) + " from " + url);
    }

    const bool folder = fs::is_directory(source, ec);
    const std::string own_manifest = folder ? read_all(source / kManifest) : "";
    done.name = normalize_name(manifest_field(own_manifest, "name", source_stem(path_to_utf8(source))));
    if (!is_plain_folder_name(done.name))
        return fail("refusing to install '" + spec + "': its package name '" + done.name + "' is not one plain folder name");
    done.destination = package_dir(done.name);
    if (overlaps(source, done.destination))
        return fail("refusing to install '" + spec + "': the source and " + path_to_generic_utf8(done.destination) +
                    " overlap");

    done.source_text = path_to_generic_utf8(source);
    // A source below the registry folder, compared as text, is a registry
    // package.
    done.from_registry = done.source_text.rfind(path_to_generic_utf8(registry_root()), 0) == 0;

    const CreatedFolder store(kPackages);  // gone again if this install fails
    // The copy takes what publishing takes: a link that leads out of the
    // package or loops stops it. It is built beside the store folder and
    // replaces it only when whole, so a failed or stopped copy leaves the
    // old one.
    StagedFolder stage(done.destination);
    if (!stage.ready()) return fail("copy failed: " + stage.error());
    std::string why;
    // A registry folder is copied and checked outside the store first, and
    // the store gets the checked copy.
    const PrivateScratchFolder scratch("zevo_install_");
    fs::path copy_from = source;
    if (done.from_registry && folder) {
        copy_from = scratch.root() / "package";
        if (scratch.root().empty() || !copy_package_tree(source, copy_from, {}, why))
            return fail("copy failed: " + (why.empty() ? std::string("no scratch folder") : why));
        // The index names a version by its folder <registry>/<name>/<version>.
        auto without_slash = [](const fs::path& p) {
            const fs::path normal = p.lexically_normal();
            return normal.has_filename() ? normal : normal.parent_path();
        };
        const fs::path normal = without_slash(source);
        const bool version_folder = normal.parent_path().parent_path() == without_slash(registry_root());
        const std::string version = version_folder ? path_to_utf8(normal.filename())
                                                   : manifest_field(read_all(copy_from / kManifest), "version", "0.1.0");
        if (!check_registry_package(copy_from, done.name, version, "", why))
            return fail(why);
    }

    if (folder) {
        if (!copy_package_tree(copy_from, stage.path(), {}, why)) return fail("copy failed: " + why);
        if (!present(stage.path() / kManifest) && !try_write_all(stage.path() / kManifest, default_manifest(done.name)))
            return fail("copy failed: cannot write " + path_to_generic_utf8(done.destination / kManifest));
    } else {
        if (!copy_regular_file(source, stage.path() / (done.name + ".zevo"), why)) return fail("copy failed: " + why);
        if (!try_write_all(stage.path() / kManifest, single_file_manifest(done.name)))
            return fail("copy failed: cannot write " + path_to_generic_utf8(done.destination / kManifest));
    }
    const std::string installed_manifest = read_all(stage.path() / kManifest);
    done.version = manifest_field(installed_manifest, "version", "0.1.0");
    if (done.from_registry && !path_like && !served_as_asked(ref, installed_manifest, done.version, why))
        return fail(why);
    if (!content_as_locked(stage.path(), done, locked_hash, why)) return fail(why);
    if (done.from_registry && blocked_by_advisory(done)) return 1;
    if (!stage.commit(why)) return fail("copy failed: " + why);
    return finish_install(done, spec, record_dependency, report,
                          "installed " + done.name + " -> " + path_to_generic_utf8(done.destination));
}

int cmd_install(const Args& args) {
    static constexpr OneWordCommand kCommand = {
        "Usage: zevopkg install <path|file|name[@version|range]> [--json report.json]",
        "install --json requires an output path", "install accepts one package spec and optional --json"};
    OneWordOptions options;
    const int early = read_one_word_options(args, kCommand, options);
    if (early >= 0) return early;
    return install_package(options.word, true, options.report);
}

}  // namespace ZevoPkg
