// zevopkg verify-registry: every index entry against its version folder
// (local) or its downloadable bundle (HTTP), the recorded hash and the
// signature, then the metadata files for references the index lacks.
// Bundles are unpacked only into private scratch folders, removed again
// after each entry.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/regex_wrapper.h"
#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_specs.h"
#include "core/digests.h"
#include "core/file_names.h"
#include "core/folder_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/store_staging.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "platform/temp_dir.h"
#include "registry/advisories.h"
#include "registry/http_transport.h"
#include "registry/package_bundles.h"
#include "registry/registry_index.h"
#include "registry/registry_location.h"
#include "registry/registry_verify.h"
#include "trust/package_hash.h"
#include "trust/trusted_keys.h"
#include "trust/verify_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// A 0700 folder of our own in the temporary folder; the bundle goes into
// a subfolder, since unpacking replaces its target whole and the private
// parent keeps anyone else from putting a link in its place meanwhile.
class ScratchFolder {
public:
    // When no folder can be made, root_ stays empty and extract() reports the failure; the error
    // number itself is not passed on.
    explicit ScratchFolder(const char* prefix) {
        int error = 0;
        const std::string made = zevo_make_temp_dir(prefix, error);
        if (!made.empty()) root_ = made;
    }
    // Takes the error_code form of remove_all, since an exception leaving a destructor would end
    // the program. A folder that cannot be removed is left behind silently.
    ~ScratchFolder() {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    // Two copies would own the same folder, and the first one destroyed would delete it under the
    // other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False when no folder could be made or the bundle did not unpack.
    bool extract(std::string_view bundle) { return !root_.empty() && extract_package_bundle(bundle, package()); }
    // Meaningful only after extract() returned true: with an empty root_ this would be the
    // relative path "package" in the working directory.
    fs::path package() const { return root_ / "package"; }

private:
    fs::path root_;
};

// A relative path that stays below the registry folder once made normal.
bool inside_registry(const std::string& bundle) {
    // Normalising works on the text alone and follows no links. "a/../b" becomes "b" and passes;
    // "a/../../b" becomes "../b" and is refused below.
    const fs::path p = fs::path(bundle).lexically_normal();
    // The root tests go beyond is_absolute because on Windows "C:x" and "\x" are not absolute, yet
    // joining them to the registry folder would lead out of it.
    if (p.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const fs::path& part : p)
        if (part == "..") return false;
    return true;
}

// Holds the state of one verification. The index entries fill packages_, the metadata checks then
// look names up in it, and every problem on the way goes through add_error or add_warning.
// Counters and findings are never reset, so one object serves one run.
class Verifier {
public:
    Verifier(bool remote, std::string url, fs::path root) : remote_(remote), url_(std::move(url)), root_(std::move(root)) {}

    // Order matters: the entry loop must finish before the owner, yank, report and advisory
    // checks, which would otherwise report packages as missing that simply had not been read yet.
    // The exit status comes from finish_verify_registry_command.
    int run(const fs::path& report) {
        const std::string index = remote_ ? url_ + "/index.json" : path_to_generic_utf8(root_ / "index.json");
        const std::string text = remote_ ? http_get_text(index) : read_all(root_ / "index.json");
        // Without an index there is nothing to compare, so the run ends here with no packages, no
        // warnings and one error. The finding is stored directly, and the same message is handed
        // on as the failure text.
        if (text.empty()) {
            const std::string message =
                (remote_ ? "remote registry index not reachable: " : "registry index not found: ") + index;
            findings_.push_back({"error", message});
            return finish_verify_registry_command(report, remote_, url_, root_, index, 0, 0, 1, findings_, message);
        }
        std::string header = "Zevo registry verification\n";
        header += remote_ ? "url: " + url_ + "\n" : "root: " + path_to_generic_utf8(root_) + "\n";
        std::cout << header << "index: " << index << "\n";

        const std::vector<RegistryPackage> records = parse_registry_packages(text);
        // Only a warning, and the run goes on: metadata that still names packages is then reported
        // against the empty set.
        if (records.empty()) add_warning("registry index contains no packages");
        for (const RegistryPackage& record : records) {
            // The name is normalised but the version is taken as written, so two spellings of one
            // name collide while "1.0" and "1.0.0" remain separate entries.
            const std::string key = normalize_name(record.name) + "@" + record.version;
            // The first entry with a key is the one checked; later ones are reported and skipped.
            // The key goes in before the checks, so an entry that fails them still counts as
            // present for the metadata checks and in the final total.
            if (!packages_.insert(key).second) {
                add_error("duplicate registry package entry: " + key);
                continue;
            }
            if (remote_) {
                check_remote(record, key);
            } else {
                check_local(record, key);
            }
        }
        // Looks for leftovers by listing the registry folder, which is possible only when it is
        // local.
        if (!remote_) check_staging();
        check_owners();
        check_yanks();
        check_reports();
        check_advisories();
        std::cout << "verify-registry: " << packages_.size() << " package(s), " << warnings_ << " warning(s), "
                  << errors_ << " error(s)\n";
        return finish_verify_registry_command(report, remote_, url_, root_, index, packages_.size(), warnings_,
                                              errors_, findings_, "registry verification failed");
    }

private:
    // Counter, finding and printed line are changed together, so the summary line and the report
    // agree. Add errors through here rather than to findings_.
    void add_error(const std::string& message) {
        ++errors_;
        findings_.push_back({"error", message});
        std::cout << "[error] " << message << "\n";
    }
    void add_warning(const std::string& message) {
        ++warnings_;
        findings_.push_back({"warning", message});
        std::cout << "[warn] " << message << "\n";
    }

    // The message is filled in for either outcome and printed after the key. A signature that does
    // not verify is an error, not a warning. The key folder and key URL say where else keys may
    // come from; check_remote leaves both empty.
    void check_signature(const fs::path& folder, const std::string& key, const fs::path& key_dir,
                         const std::string& key_url) {
        std::string message;
        if (package_signature_status(folder, message, key_dir, key_url)) {
            ok(key + " " + message);
        } else {
            add_error(key + " " + message);
        }
    }

    // Bad names, a missing folder or a missing manifest end the entry, as nothing is left to
    // compare. Later problems are recorded and the check goes on, so one run can report a wrong
    // manifest, hash and signature together.
    void check_local(const RegistryPackage& record, const std::string& key) {
        // A hand-edited index must not steer the reads below out of the registry.
        if (!is_plain_folder_name(record.name))
            return add_error(key + " refused: " + not_plain_folder_name("package name", record.name));
        if (!is_plain_folder_name(record.version))
            return add_error(key + " refused: " + not_plain_folder_name("version", record.version));
        const fs::path folder = root_ / record.name / record.version;
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            add_error(key + " directory missing: " + path_to_generic_utf8(folder));
            return;
        }
        const std::string manifest = read_all(folder / kManifest);
        if (manifest.empty()) {
            add_error(key + " manifest missing");
            return;
        }
        // Names are compared in normalised form, versions character by character. Both must agree,
        // or the folder holds something other than what the index promises.
        if (normalize_name(manifest_field(manifest, "name", "")) != normalize_name(record.name) ||
            manifest_field(manifest, "version", "") != record.version)
            add_error(key + " manifest/index mismatch");

        // An entry without a bundle path uses the standard file in its version folder. The path is
        // only computed here; nothing is read from it until inside_registry has accepted the
        // recorded text.
        const fs::path bundle_path =
            record.bundle.empty() ? folder / kBundleFile : root_ / fs::path(record.bundle).lexically_normal();
        // The bundle is left unread, but the signature covers the version folder, which was
        // already found inside the registry, so that check still runs.
        if (!record.bundle.empty() && !inside_registry(record.bundle)) {
            add_error(key + " refused: bundle path '" + record.bundle + "' leaves the registry");
            check_signature(folder, key, root_ / "keys", "");
            return;
        }
        const std::string bundle = read_all(bundle_path, kPackageFileLimit);
        if (bundle.empty()) {
            add_error(key + " bundle missing: " + path_to_generic_utf8(bundle_path));
        } else {
            // The folder's hash is used twice: against the index, and against the content unpacked
            // from the bundle. Together they tie index, folder and bundle to one another.
            const std::string folder_hash = package_hash(folder);
            check_index_hash(record, key, folder_hash, sha256_text(bundle), " index hash mismatch");
            ScratchFolder scratch("zevo_registry_verify_");
            // A scratch folder that could not be made ends up in the same error as a bundle that
            // does not unpack. Otherwise the unpacked content must hash the same as the version
            // folder, or users would install something other than what lies there.
            if (!scratch.extract(bundle)) {
                add_error(key + " bundle extraction failed");
            } else if (package_hash(scratch.package()) != folder_hash) {
                add_error(key + " bundle content does not match package directory");
            }
        }
        check_signature(folder, key, root_ / "keys", "");
    }

    // There is no version folder to look at over HTTP, so the unpacked bundle takes its place for
    // the manifest, hash and signature checks. A failed download or unpacking ends the entry.
    void check_remote(const RegistryPackage& record, const std::string& key) {
        // The key is already in packages_, so yank metadata naming this version still finds it.
        if (record.yanked) {
            add_warning(key + " is yanked; skipping bundle download because remote registry blocks yanked versions");
            return;
        }
        std::string location =
            record.bundle.empty() ? record.name + "/" + record.version + "/package.zevobundle.json" : record.bundle;
        // Leading slashes go, so that joining adds exactly one: "/a/1.0/x" under the URL becomes
        // url_ + "/a/1.0/x". A text made of slashes alone becomes empty, since erase accepts npos
        // as "to the end".
        location.erase(0, location.find_first_not_of('/'));
        // rfind with position 0 is a prefix test. A full address is used as it stands, so an index
        // may point to bundles on another host; the scheme has to be in lower case to be
        // recognised.
        const bool absolute = location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0;
        const std::string bundle_url = absolute ? location : url_ + "/" + location;
        const std::string bundle = http_get_text(bundle_url);
        if (bundle.empty()) {
            add_error(key + " remote bundle missing: " + bundle_url);
            return;
        }
        // Taken over the text exactly as downloaded, while folder_hash below covers the unpacked
        // files; the index may record either.
        const std::string bundle_hash = sha256_text(bundle);
        ScratchFolder scratch("zevo_registry_verify_remote_");
        if (!scratch.extract(bundle)) {
            add_error(key + " remote bundle extraction failed");
            return;
        }
        const fs::path folder = scratch.package();
        const std::string manifest = read_all(folder / kManifest);
        const std::string folder_hash = package_hash(folder);
        if (normalize_name(manifest_field(manifest, "name", "")) != normalize_name(record.name) ||
            manifest_field(manifest, "version", "") != record.version)
            add_error(key + " remote manifest/index mismatch");
        check_index_hash(record, key, folder_hash, bundle_hash, " remote index hash mismatch");
        // A key the registry under check serves itself vouches for nothing:
        // only keys the user trusts locally verify its packages.
        check_signature(folder, key, {}, "");
    }

    // Either the canonical hash or the bundle text's hash may be recorded.
    void check_index_hash(const RegistryPackage& record, const std::string& key, const std::string& folder_hash,
                          const std::string& bundle_hash, const char* mismatch) {
        // A missing hash is an error of its own, because without one nothing ties the index to the
        // content. If the folder hashes to A and the bundle text to B, a record of A or B passes
        // and any other value is a mismatch.
        if (record.hash.empty()) {
            add_error(key + " index hash missing");
        } else if (record.hash != folder_hash && record.hash != bundle_hash) {
            add_error(key + mismatch);
        }
    }

    // A publish that was stopped leaves its staging folder beside the
    // versions; the version it held was never placed.
    void check_staging() {
        std::error_code ec;
        std::vector<fs::path> found;
        // The error_code forms keep an unreadable folder from throwing; the loop simply ends on
        // the first error. The search covers the registry folder and the package folders directly
        // below it, no deeper.
        for (fs::directory_iterator top(root_, ec), end; !ec && top != end; top.increment(ec)) {
            if (is_staging_name(top->path())) {
                found.push_back(top->path());
                continue;
            }
            std::error_code inner;
            // is_directory follows links, so the symlink test is what keeps the search from
            // entering a folder elsewhere. The separate error code lets one unreadable package
            // folder be passed over without ending the outer loop.
            if (!top->is_directory(inner) || top->is_symlink(inner)) continue;
            for (fs::directory_iterator it(top->path(), inner); !inner && it != end; it.increment(inner))
                if (is_staging_name(it->path())) found.push_back(it->path());
        }
        // Directory listings come in no fixed order; sorting makes repeated runs print and report
        // the same sequence.
        std::sort(found.begin(), found.end());
        for (const fs::path& stray : found) add_error("stray staging folder: " + path_to_generic_utf8(stray));
    }

    // One source for both modes: the endpoint must begin with a slash, as it is appended to url_
    // directly, and the file is named relative to root_.
    std::string metadata(const char* endpoint, const char* file) const {
        return remote_ ? http_get_text(url_ + endpoint) : read_all(root_ / file);
    }

    // Over HTTP the owner's package must appear in the index. Locally its folder on disk is what
    // counts, so a package with a folder but no index entry passes. The plain-name test comes
    // first and keeps other names from being joined to the root.
    void check_owners() {
        for (const std::string& key : metadata_object_keys(metadata("/api/owners", "owners.json"))) {
            if (key == "packages") continue;
            std::error_code ec;
            const bool found = remote_ ? package_set_contains(packages_, key, "")
                                       : is_plain_folder_name(normalize_name(key)) &&
                                             fs::is_directory(root_ / normalize_name(key), ec);
            if (!found) add_warning("owner metadata references missing package: " + key);
        }
    }

    void check_yanks() {
        for (const std::string& key : metadata_object_keys(metadata("/api/yanks", "yanks.json"))) {
            // Only keys of the form name@version say anything about a version; the rest belong to
            // the file's structure and are passed over.
            if (key == "yanked" || key.find('@') == std::string::npos) continue;
            const PackageRef ref = parse_package_ref(key);
            if (!package_set_contains(packages_, ref.name, ref.version))
                add_error("yank metadata references missing package version: " + key);
        }
    }

    // Only a local folder's reports are checked: an HTTP registry keeps
    // them behind an admin token.
    void check_reports() {
        if (remote_) return;
        const std::string text = read_all(root_ / "reports.json");
        // Finds flat objects, with no braces inside, where "name" comes before "version":
        // {"id":"7","name":"Foo","version":"1.0"} gives Foo and 1.0. Being static, the pattern is
        // compiled once.
        static const std::shared_ptr<const ZevoStd::Regex> re = ZevoStd::Regex::compile(
            R"re(\{[^{}]*"name"\s*:\s*"((?:\\.|[^"])*)"[^{}]*"version"\s*:\s*"((?:\\.|[^"])*)"[^{}]*\})re");
        ZevoStd::RegexMatches m(*re, text);
        while (m.next()) {
            // The groups hold the text still escaped as in JSON. It is unescaped first and
            // normalised after, to compare with the normalised names in packages_.
            const std::string name = normalize_name(json_unescape(m.group(1)));
            const std::string version = json_unescape(m.group(2));
            if (!package_set_contains(packages_, name, version))
                add_warning("report references package not in registry index: " + package_label(name, version));
        }
    }

    // An advisory without a name cannot be looked up and is only a warning, reported by its id.
    // One naming a version the index lacks is an error, like a yank.
    void check_advisories() {
        for (const RegistryAdvisory& a : parse_registry_advisories(metadata("/api/advisories", "advisories.json"))) {
            const std::string name = normalize_name(a.name);
            if (name.empty()) {
                add_warning("advisory metadata missing package name: " + a.id);
            } else if (!package_set_contains(packages_, name, a.version)) {
                add_error("advisory metadata references missing package version: " + package_label(name, a.version));
            }
        }
    }

    const bool remote_;
    const std::string url_;
    const fs::path root_;
    // Keys are "name@version" with the name normalised, one for each distinct index entry, whether
    // or not it passed its checks.
    RegistryPackageSet packages_;
    std::vector<RegistryVerifyFinding> findings_;
    std::size_t warnings_ = 0, errors_ = 0;
};

}  // namespace

// A path given by the caller wins over a configured URL. URL and no path: HTTP. Path, with or
// without a URL: that folder. Neither: registry_root(). The Verifier gets an empty URL or an empty
// root for the side it does not use.
int run_verify_registry_command(const std::string& path, const fs::path& report) {
    const std::string url = registry_url();
    const bool remote = !url.empty() && path.empty();
    return Verifier(remote, remote ? url : "", remote ? fs::path() : path.empty() ? registry_root() : fs::path(path))
        .run(report);
}

int cmd_verify_registry(const Args& args) {
    std::string path, report;
    bool have_path = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            std::cout << "Usage: zevopkg verify-registry [path] [--json report.json]\n";
            return 0;
        }
        if (word == "--json" || word.rfind("--json=", 0) == 0) {
            const bool joined = word != "--json";
            // "--json=out.json" gives the text after its seven-character prefix, and "--json"
            // takes the next word and steps over it. As the last word it leaves the path empty,
            // which is refused just like a bare "--json=".
            report = joined ? word.substr(7) : i + 1 < args.size() ? args[++i] : "";
            if (report.empty()) {
                err("verify-registry --json requires an output path");
                return 1;
            }
        } else if (have_path) {
            err("verify-registry accepts at most one path");
            return 1;
        } else {
            path = word;
            // A flag of its own, so that an empty word also counts as the one path allowed.
            have_path = true;
        }
    }
    return run_verify_registry_command(path, report);
}

}  // namespace ZevoPkg
