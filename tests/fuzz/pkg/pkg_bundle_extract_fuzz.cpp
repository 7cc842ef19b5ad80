// libFuzzer target: package bundle extraction. The bundle is unpacked into
// box/pkg of a scratch folder that also holds a sentinel folder beside it;
// box/pkg is made beforehand (by the first byte) as nothing, a folder with
// an old file, or a link to the sentinel. Nothing may appear, change or go
// anywhere but inside box/pkg, no link may be left or followed there, and
// every file there must be an entry of the bundle with that entry's content.
// A successful unpacking, bundled again and unpacked again, gives the same
// tree, and the manifest bundle_file_text reads is the one unpacked.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "core/file_names.h"
#include "core/json_text.h"
#include "core/whole_files.h"
#include "pkg/pkg_fuzz_support.h"
#include "registry/package_bundles.h"
#include "registry/scan.h"

using namespace ZevoPkg;
namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path r = [] {
        const fs::path base = fuzz_scratch_root() / "extract";
        fs::create_directories(base / "sentinel" / "inner");
        fuzz_check(write_all(base / "sentinel" / "keep", "sentinel"), "sentinel write failed");
        fuzz_check(write_all(base / "sentinel" / "inner" / "zevo.pkg.json", "{}"), "sentinel write failed");
        return base;
    }();
    return r;
}

// Every path below `folder` (links not followed) with its kind and, for
// regular files, content.
std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(folder).generic_string();
        const fs::file_status st = it->symlink_status(ec);
        if (fs::is_symlink(st)) {
            out[rel] = "link";
        } else if (fs::is_directory(st)) {
            out[rel] = "folder";
        } else if (fs::is_regular_file(st)) {
            out[rel] = "file:" + read_all(it->path(), kPackageFileLimit);
        } else {
            out[rel] = "other";
        }
    }
    fuzz_check(!ec, "scratch tree cannot be listed");
    return out;
}

// The extracted files under `pkg`, relative and generic, with content.
std::map<std::string, std::string> files_of(const std::map<std::string, std::string>& all) {
    std::map<std::string, std::string> out;
    for (const auto& [path, kind] : all) {
        if (path.rfind("box/pkg/", 0) != 0) continue;
        fuzz_check(kind != "link" && kind != "other", "extraction left a link or a special file", path);
        if (kind.rfind("file:", 0) == 0) out[path.substr(8)] = kind.substr(5);
    }
    return out;
}

// The entry's path as extraction places it.
std::string placed(std::string_view escaped) {
    std::string relative = json_unescape(escaped);
    for (char& c : relative)
        if (c == '\\') c = '/';
    return fs::path(relative).lexically_normal().generic_string();
}

void prepare(std::uint8_t how) {
    std::error_code ec;
    fs::remove_all(root() / "box", ec);
    fs::create_directories(root() / "box", ec);
    switch (how % 3) {
        case 1:
            fs::create_directories(root() / "box" / "pkg" / "old", ec);
            fuzz_check(write_all(root() / "box" / "pkg" / "old" / "stale.txt", "stale"), "scratch write failed");
            break;
        case 2: fs::create_directory_symlink(root() / "sentinel", root() / "box" / "pkg", ec); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view bundle(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::map<std::string, std::string> sentinel = tree(root() / "sentinel");
    prepare(data[0]);

    const bool ok = extract_package_bundle(bundle, root() / "box" / "pkg");

    fuzz_check(tree(root() / "sentinel") == sentinel, "extraction touched the sentinel folder");
    const std::map<std::string, std::string> all = tree(root());
    for (const auto& [path, kind] : all) {
        const bool inside = path == "box" || path == "box/pkg" || path.rfind("box/pkg/", 0) == 0 ||
                            path == "sentinel" || path.rfind("sentinel/", 0) == 0;
        fuzz_check(inside, "extraction wrote outside its folder", path);
    }
    // An empty bundle leaves the target as it was.
    if (bundle.empty()) {
        fuzz_check(!ok, "an empty bundle unpacks");
        std::error_code ec;
        fs::remove_all(root() / "box", ec);
        return 0;
    }
    const std::map<std::string, std::string> files = files_of(all);

    // Each file is an entry, written once: a second entry for a path stops
    // the unpacking, so the content is the first entry's.
    std::map<std::string, std::string> entries;
    for (const BundleEntry& e : bundle_entries(bundle)) entries.emplace(placed(e.path), json_unescape(e.content));
    for (const auto& [path, content] : files) {
        const auto it = entries.find(path);
        fuzz_check(it != entries.end(), "extraction made a file no entry names", path);
        fuzz_check(it->second == content, "an extracted file holds another entry's content", path);
    }
    if (ok) {
        fuzz_check(files.count(kManifest.generic_string()) == 1, "success without a manifest");
        std::string manifest;
        fuzz_check(bundle_file_text(bundle, kManifest, manifest) && manifest == files.at(kManifest.generic_string()),
                   "the manifest read from the bundle is not the one unpacked");

        // Bundled again and unpacked elsewhere, the same files come out (a
        // bundle file inside is left out of a bundle; an empty manifest
        // makes no bundle).
        std::string again;
        const bool bundled = package_bundle_text(root() / "box" / "pkg", again);
        fuzz_check(bundled == !manifest.empty(), "an unpacked package does not bundle");
        if (!bundled) {
            std::error_code ec;
            fs::remove_all(root() / "box", ec);
            return 0;
        }
        std::error_code ec;
        fs::remove_all(root() / "box" / "copy", ec);
        fuzz_check(extract_package_bundle(again, root() / "box" / "copy"), "a rebundled package does not unpack");
        std::map<std::string, std::string> copy;
        for (const auto& [path, kind] : tree(root() / "box" / "copy"))
            if (kind.rfind("file:", 0) == 0) copy[path] = kind.substr(5);
        std::map<std::string, std::string> want = files;
        for (auto it = want.begin(); it != want.end();)
            it = fs::path(it->first).filename() == kBundleFile ? want.erase(it) : std::next(it);
        fuzz_check(copy == want, "a rebundled package unpacks differently", again);
    }
    std::error_code ec;
    fs::remove_all(root() / "box", ec);
    return 0;
}
