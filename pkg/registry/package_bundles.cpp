#include "registry/package_bundles.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <vector>

#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "registry/registry_location.h"
#include "registry/scan.h"
#include "trust/package_contents.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The five escapes every bundle reader undoes; other bytes, control and
// binary ones included, are carried as they are.
void append_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

// An entry's path as extraction places it: unescaped, backslashes as
// separators, lexically normal.
fs::path entry_path(std::string_view escaped) {
    std::string relative = json_unescape(escaped);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return fs::path(relative).lexically_normal();
}

// True when the entry's path stays inside the target folder.
bool safe_entry_path(std::string_view escaped, const fs::path& path) {
    // No control byte either: the canonical hash would refuse the package.
    for (const unsigned char c : json_unescape(escaped))
        if (c < 0x20 || c == 0x7f) return false;
    const std::string text = path.generic_string();
    // A drive prefix such as C: roots the path wherever the bundle came from.
    const bool drive = text.size() >= 2 && text[1] == ':' &&
                       ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    return !path.empty() && text != "." && !drive && !path.is_absolute() && !path.has_root_name() &&
           !path.has_root_directory() && *path.begin() != "..";
}

}  // namespace

bool package_bundle_text(const fs::path& folder, std::string& out, const std::string& fallback_name) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    const std::string manifest = read_all(folder / kManifest);
    if (manifest.empty()) return false;
    const std::string own = fallback_name.empty() ? folder_own_name(folder) : fallback_name;
    const std::string name = normalize_name(manifest_field(manifest, "name", own));
    const std::string version = manifest_field(manifest, "version", "0.1.0");

    // The files the canonical hash covers, and the signature over them: a
    // package unpacked from the bundle hashes as this folder does. A link
    // to a folder cannot be carried as a file, so such a folder has no
    // bundle.
    std::vector<fs::path> files;
    for (const PackageEntry& entry : package_entries(folder)) {
        if (entry.folder_link) return false;
        files.push_back(entry.path);
    }
    if (fs::is_regular_file(folder / kSignature, ec)) files.push_back(folder / kSignature);
    std::sort(files.begin(), files.end());

    out = "{\n  \"name\": \"";
    append_escaped(out, name);
    out += "\",\n  \"version\": \"";
    append_escaped(out, version);
    out += "\",\n  \"files\": [\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out += "    {\"path\":\"";
        append_escaped(out, path_to_generic_utf8(files[i].lexically_relative(folder)));
        out += "\",\"content\":\"";
        append_escaped(out, read_all(files[i], kPackageFileLimit));
        out += i + 1 < files.size() ? "\"},\n" : "\"}\n";
    }
    out += "  ]\n}\n";
    return true;
}

bool write_package_bundle(const fs::path& folder, const std::string& fallback_name) {
    std::string text;
    return package_bundle_text(folder, text, fallback_name) && try_write_all(folder / kBundleFile, text);
}

std::string registry_bundle_url(const PackageRef& ref) {
    const std::string base = registry_url();
    if (base.empty()) return "";
    return base + "/" + ref.name + "/" + (ref.version.empty() ? "latest" : ref.version) + "/package.zevobundle.json";
}

namespace {

constexpr std::size_t kUnescapeSlice = std::size_t{1} << 20;

// Where an escaped text may be cut for unescaping in slices: no backslash
// among the twelve bytes before it, so no escape (a surrogate pair of \u
// escapes is the longest) starts before the cut and ends after it. npos
// when there is none after `from`.
std::size_t escape_free_cut(std::string_view text, std::size_t from, std::size_t end) {
    for (std::size_t cut = end; cut >= from + 12; --cut) {
        const std::string_view before = text.substr(cut - 12, 12);
        if (before.find('\\') == std::string_view::npos) return cut;
        cut = cut - 12 + before.rfind('\\') + 1;  // past the last backslash: the next candidate
    }
    return std::string_view::npos;
}

// Writes each entry of a bundle into a fresh target folder. The target is
// synced and placed whole by its user, so each file is written plainly: a
// temporary, a sync and a rename per file made a bundle of many small files
// take minutes. Contents are unescaped a slice at a time, so a large file
// is held once, escaped, and not again.
class Unpacker {
public:
    explicit Unpacker(const fs::path& target) : target_(target) {
        std::error_code ec;
        fs::remove_all(target_, ec);
        fs::create_directories(target_, ec);
        ready_ = !ec;
    }
    bool ready() const { return ready_; }

    bool write(const BundleEntry& entry) {
        const fs::path path = entry_path(entry.path);
        // A second entry for a path would replace the first one, which is
        // the manifest bundle_file_text reads while resolving: the
        // dependencies resolved and the package installed could then differ.
        if (!safe_entry_path(entry.path, path) || !seen_.insert(path.generic_string()).second) return false;
        const fs::path file = target_ / path;
        if (file.parent_path() != made_) {
            std::error_code ec;
            // A folder of the path taken by a file counts as a failed write.
            fs::create_directories(file.parent_path(), ec);
            if (ec) return false;
            made_ = file.parent_path();
        }
        NewFileWriter out(file);
        const std::string_view text = entry.content;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t cut = text.size();
            if (cut - at > kUnescapeSlice) cut = escape_free_cut(text, at, at + kUnescapeSlice);
            if (cut == std::string_view::npos || cut <= at) cut = text.size();
            if (!out.write(json_unescape(text.substr(at, cut - at)))) break;
            at = cut;
        }
        if (!out.close()) return false;
        wrote_ = true;
        return true;
    }

    // True when at least one file was written and the target holds the
    // manifest (a folder named like it is none).
    bool finished() const {
        std::error_code ec;
        return wrote_ && fs::is_regular_file(target_ / kManifest, ec);
    }

private:
    fs::path target_, made_;  // made_: the last parent folder created
    std::set<std::string> seen_;
    bool ready_ = false, wrote_ = false;
};

}  // namespace

bool extract_package_bundle(std::string_view bundle, const fs::path& target) {
    if (bundle.empty()) return false;
    Unpacker unpacker(target);
    if (!unpacker.ready()) return false;
    for (const BundleEntry& entry : bundle_entries(bundle))
        if (!unpacker.write(entry)) return false;
    return unpacker.finished();
}

bool extract_package_bundle_file(const fs::path& bundle, const fs::path& target) {
    std::error_code ec;
    if (fs::file_size(bundle, ec) == 0 || ec) return false;
    Unpacker unpacker(target);
    if (!unpacker.ready()) return false;
    BundleEntryStream entries([&](const BundleEntry& entry) { return unpacker.write(entry); });
    bool fed = true;
    if (!stream_regular_file(bundle, [&](std::string_view piece) {
            if (fed) fed = entries.feed(piece);
        }))
        return false;
    return fed && entries.finish() && unpacker.finished();
}

bool bundle_file_text(std::string_view bundle, const fs::path& relative, std::string& content) {
    const std::string wanted = relative.generic_string();
    for (const BundleEntry& entry : bundle_entries(bundle)) {
        if (entry_path(entry.path).generic_string() != wanted) continue;
        content = json_unescape(entry.content);
        return true;
    }
    return false;
}

}  // namespace ZevoPkg
