// zevopkg publish: one package version into the local registry (and an HTTP
// registry when configured), or a dry run of the same into a scratch folder.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/created_folder.h"
#include "core/digests.h"
#include "core/file_names.h"
#include "core/folder_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/kill_points.h"
#include "core/one_word_options.h"
#include "core/store_staging.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "platform/temp_dir.h"
#include "registry/http_transport.h"
#include "registry/package_bundles.h"
#include "registry/package_copy.h"
#include "registry/publish.h"
#include "registry/registry_index.h"
#include "registry/registry_location.h"
#include "registry/registry_lock.h"
#include "trust/package_contents.h"
#include "trust/package_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Prints the message as an error line and hands back exit status 1, so a caller can stop with a
// single return.
int fail(const std::string& message) {
    err(message);
    return 1;
}

// Filled in as the publish goes along and read when the report is written. A dry run does not
// reach the upload step, so its remote_url stays empty and uploaded stays false.
struct Published {
    std::string name, version, source, destination, bundle, remote_url;
    bool dry_run = false, uploaded = false;
};

// "passed" is a fixed true because a run that fails returns before it gets here and leaves no
// report. The hash is taken from the bundle as it lies on disk, so p.bundle must already exist at
// its final path, which for a real publish means after the commit. In a dry run registry_dir still
// names the registry folder, while bundle points into the scratch folder.
bool write_report(const fs::path& report, const Published& p) {
    // Ends each entry with a comma, so it can't write the last one; remote_uploaded closes the
    // object by hand.
    auto field = [](const char* key, const std::string& value) {
        return std::string("  \"") + key + "\": " + json_quote(value) + ",\n";
    };
    const std::string document = "{\n  \"schema\": \"zevo.package.publish.v1\",\n" + field("package", p.name) +
                                 field("version", p.version) + "  \"passed\": true,\n" + field("source", p.source) +
                                 field("registry_dir", p.destination) + field("bundle", p.bundle) +
                                 field("hash", sha256_text(read_all(p.bundle, kPackageFileLimit))) + field("remote_url", p.remote_url) +
                                 "  \"dry_run\": " + (p.dry_run ? "true" : "false") +
                                 ",\n  \"remote_uploaded\": " + (p.uploaded ? "true" : "false") + "\n}\n";
    return try_write_all(report, document);
}

// The bundle to the HTTP registry, when one is configured with a token.
// The token travels in the transport's private header file.
int upload(const fs::path& bundle, Published& p) {
    // Stored before the token is looked at, so the report shows the configured URL even when
    // nothing was uploaded.
    p.remote_url = registry_url();
    if (p.remote_url.empty()) return 0;
    const std::string token = registry_token();
    // A missing token is no failure: the local publish stands, the user gets a hint and uploaded
    // stays false.
    if (token.empty()) {
        info("ZEVO_REGISTRY_URL is set; set ZEVO_REGISTRY_TOKEN to upload during publish");
        return 0;
    }
    const std::string endpoint = p.remote_url + "/api/publish";
    const std::string body = read_all(bundle, kPackageFileLimit);
    std::string answer;
    // An empty text means there is no bundle to send, so it fails here before a request is made.
    if (body.empty() || !http_post_json(endpoint, body, token, answer))
        return fail("HTTP registry publish failed at " + endpoint);
    info("uploaded " + p.name + "@" + p.version + " to HTTP registry " + p.remote_url);
    p.uploaded = true;
    return 0;
}

}  // namespace

// "latest" is kept out because each package folder holds its alias copy under that name; a version
// called so would be replaced by the alias.
bool is_publishable_folder_name(const std::string& text) {
    return is_plain_folder_name(text) && text != "latest";
}

int run_publish_command(const std::string& path, const fs::path& report, bool dry_run) {
    std::error_code ec;
    const fs::path source = path.empty() ? fs::current_path() : fs::path(path);
    const bool folder = fs::is_directory(source, ec);
    // For a path that is not a folder, the manifest comes from the current folder, not from beside
    // the file.
    const std::string manifest = read_all(folder ? source / kManifest : kManifest);
    if (manifest.empty()) return fail("zevo.pkg.json not found for publish");

    Published p;
    // Normalized before the checks below, so they judge the same text that becomes the folder
    // name. Without a name in the manifest, the folder's own name is used.
    p.name = normalize_name(manifest_field(manifest, "name", folder_own_name(source)));
    p.version = manifest_field(manifest, "version", "0.1.0");
    p.dry_run = dry_run;
    p.source = path_to_generic_utf8(source);
    // Both become registry folder names, and the folders are removed before
    // they are written: anything that would reach outside is refused first.
    // A name the registry keeps its own records under would overwrite them.
    if (!is_publishable_folder_name(p.name) || is_registry_reserved_name(p.name))
        return fail("refusing to publish: " + not_plain_folder_name("package name", p.name));
    if (!is_publishable_folder_name(p.version))
        return fail("refusing to publish: " + not_plain_folder_name("version", p.version));

    const fs::path root = registry_root();
    const fs::path destination = root / p.name / p.version;
    p.destination = path_to_generic_utf8(destination);
    if (folder) {
        const fs::path resolved_source = fs::weakly_canonical(source, ec);
        const fs::path resolved_destination = fs::weakly_canonical(destination, ec);
        // The added slashes make the prefix test stop at whole folder names: "r/a/1.0.1/" does not
        // start with "r/a/1.0/", while "r/a/1.0/src/" does. Equal folders count as inside too.
        // Committing replaces the destination, which would take a source inside it along.
        auto inside = [](const fs::path& a, const fs::path& b) {
            const std::string as = a.generic_string() + "/", bs = b.generic_string() + "/";
            return as.compare(0, bs.size(), bs) == 0;
        };
        if (!ec && inside(resolved_source, resolved_destination))
            return fail("refusing to publish " + p.source + ": it lies inside its own registry folder " +
                        p.destination);
    }

    // A real publish builds the version in a staging folder of the registry
    // and swaps it into place whole; the index is written only after that.
    // One command at a time changes a registry, so the staging folders a
    // stopped one left behind can be removed.
    fs::path work;
    // Declared at function level so that the lock lasts through the alias, the index and the
    // upload. The two folder holders below it are destroyed first, so whatever they still have to
    // do happens under the lock.
    RegistryLock registry_lock;
    std::unique_ptr<CreatedFolder> package_folder;
    std::unique_ptr<StagedFolder> stage;
    if (dry_run) {
        int error = 0;
        const std::string made = zevo_make_temp_dir("zevo_publish_dry_run_" + p.name + "_" + p.version + "_", error);
        if (made.empty()) return fail("registry create failed: " + std::error_code(error, std::generic_category()).message());
        work = made;
    } else {
        // The lock comes first, and stray staging folders are swept before this run makes its own,
        // or the sweep would meet that one as well.
        std::string why;
        if (!registry_lock.acquire(root, why)) return fail(why);
        package_folder = std::make_unique<CreatedFolder>(destination.parent_path());
        if (!package_folder->ready()) return fail("registry create failed: " + package_folder->error());
        remove_stray_staging(destination.parent_path());
        stage = std::make_unique<StagedFolder>(destination);
        if (!stage->ready()) return fail("registry create failed: " + stage->error());
        work = stage->path();
    }

    if (folder) {
        // The work folder is skipped besides the registry because a dry run's scratch folder lies
        // outside the registry and could be below the source when the temporary folder is.
        std::string error;
        // The package's own source: the store, reports and generated
        // documentation stay behind.
        if (!copy_package_tree(source, work, {root, work}, error, left_out_of_publish))
            return fail("publish copy failed: " + error);
    } else {
        // A single file is published under its own name, with the manifest read above written next
        // to it, so the work folder has the two things a package needs.
        fs::create_directories(work, ec);
        if (!ec) fs::copy_file(source, work / source.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) return fail("publish copy failed: " + ec.message());
        try_write_all(work / kManifest, manifest);
    }

    // Signature and bundle are made in the work folder before the commit, so the version appears
    // in the registry with both already in it.
    if (!write_package_signature(work)) return fail("failed to write package signature");
    if (!write_package_bundle(work, p.name)) return fail("failed to write registry bundle");
    // For a real publish this is the path after the commit; nothing of this run is there yet.
    const fs::path bundle = (dry_run ? work : destination) / kBundleFile;
    p.bundle = path_to_generic_utf8(bundle);

    if (dry_run) {
        info("dry-run publish validated " + p.name + "@" + p.version + " without writing registry or uploading");
    } else {
        std::string why;
        if (!stage->commit(why)) return fail("registry create failed: " + why);
        // Here the new version is in place while "latest" and the index still describe the state
        // before it.
        kill_point("publish-placed");
        const fs::path latest = root / p.name / "latest";
        StagedFolder alias(latest);
        if (!alias.ready()) return fail("latest alias update failed: " + alias.error());
        // Copied from the destination because the commit has moved the staged files there.
        // "latest" is thus a full copy of the version, staged and swapped in like the version
        // itself.
        fs::copy(destination, alias.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) return fail("latest alias update failed: " + ec.message());
        if (!alias.commit(why)) return fail("latest alias update failed: " + why);
        package_folder->keep();
        // The index is built by reading the version folders, so it must follow the commit. The
        // function takes the registry lock again while this one is held, so RegistryLock has to
        // allow that within one process.
        if (write_registry_index() != 0) return fail("failed to write registry index");
        // Comes last: a failed upload ends with status 1 and no report, but the version stays
        // published locally. The error line has been printed by then.
        if (upload(bundle, p) != 0) return 1;
    }

    if (!report.empty()) {
        if (!write_report(report, p)) return fail("failed to write publish JSON report: " + path_to_generic_utf8(report));
        ok("publish report written: " + path_to_generic_utf8(report));
    }
    ok(std::string(dry_run ? "dry-run publish passed " : "published ") + p.name + "@" + p.version + " -> " +
       p.destination);
    return 0;
}

int cmd_publish(const Args& args) {
    std::string report, path;
    bool has_path = false, dry_run = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        // A negative result ends the command, a positive one means the word belonged to the report
        // option, and 0 leaves it to the tests below.
        const int taken = take_report_option(args, i, report, "publish --json requires an output path");
        if (taken < 0) return 1;
        if (taken > 0) continue;
        const std::string& word = args[i];
        if (word == "--dry-run") {
            dry_run = true;
        } else if (word == "--help" || word == "-h") {
            std::cout << "Usage: zevopkg publish [path] [--dry-run] [--json report.json]\n";
            return 0;
        } else if (has_path) {
            return fail("publish accepts at most one path");
        } else {
            path = word;
            has_path = true;
        }
    }
    return run_publish_command(path, report, dry_run);
}

}  // namespace ZevoPkg
