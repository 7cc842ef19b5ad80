/*
 * Decides whether a policy lets a URL through and yields the text to send in its place.
 * tool_url_allowed splits by scheme: file URLs are resolved on disk and compared by folder, others
 * are parsed and compared with each prefix until one covers them. tool_read_allowed_file repeats
 * the file check itself and then opens from the matched folder, so it does not rely on an earlier
 * answer. No result is kept between calls.
 */
#include "stdlib/ai/tool_urls.h"

#include <filesystem>
#include <system_error>

#include "base/path_text.h"
#include "platform/regular_file_reader.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/web/url_target.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr std::string_view kFile = "file://";

// compare() clamps the count to the text's length, so a URL shorter than the seven characters of
// kFile simply compares unequal.
bool is_file_url(std::string_view url) { return url.compare(0, kFile.size(), kFile) == 0; }

// The path a file URL's text names once every link and dot segment is
// resolved, without a trailing '/' (but "/" itself); nothing when the path
// cannot be resolved.
std::optional<std::string> real_path(std::string_view written) {
    // A system call would end the path at a NUL, so the name checked and the name opened could
    // differ.
    if (written.find('\0') != std::string_view::npos) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path given = fs_path_from_utf8(written.empty() ? std::string(".") : std::string(written));
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    if (ec) return std::nullopt;
    // weakly_canonical accepts a path whose last parts do not exist, so a missing file can still
    // be judged here and fails only when it is opened.
    std::string real = std::filesystem::weakly_canonical(absolute, ec).string();
    if (ec || real.empty()) return std::nullopt;
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    return real;
}

// With folder "/srv/a", "/srv/a/x" has '/' at index 6 and passes, while "/srv/ab" has 'b' there
// and fails. Equal paths pass, so a prefix may name a single file. The root is handled apart
// because it already ends in the slash this test looks for.
bool below(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// path is either folder itself or lies below it, which lets tool_read_allowed_file cut the folder
// off by length alone.
struct AllowedFile {
    std::string path;    // resolved
    std::string folder;  // the resolved prefix folder it lies in
};

// The URL must already be known to start with kFile, as both callers' checks ensure. Entries that
// are no string, no file URL or cannot be resolved are skipped, and the first match wins, even if
// a later folder is a closer fit.
std::optional<AllowedFile> allowed_file_path(const std::string& url, const GCArray* prefixes) {
    const std::optional<std::string> path = real_path(std::string_view(url).substr(kFile.size()));
    if (!path) return std::nullopt;
    for (const Value& e : prefixes->elements) {
        if (!e.is_str() || !is_file_url(e.as_string()->str)) continue;
        const std::optional<std::string> folder = real_path(std::string_view(e.as_string()->str).substr(kFile.size()));
        if (folder && below(*path, *folder)) return AllowedFile{*path, *folder};
    }
    return std::nullopt;
}

std::optional<std::string> allowed_file(const std::string& url, const GCArray* prefixes) {
    const std::optional<AllowedFile> file = allowed_file_path(url, prefixes);
    if (!file) return std::nullopt;
    return std::string(kFile) + file->path;
}

std::optional<std::string> allowed_web(const std::string& url, const GCArray* prefixes) {
    const std::optional<UrlTarget> target = url_target_parse(url);
    if (!target) return std::nullopt;
    for (const Value& e : prefixes->elements) {
        if (!e.is_str()) continue;
        const std::string& prefix = e.as_string()->str;
        if ((prefix.empty() && !target->has_userinfo) || url_prefix_covers(prefix, *target)) {
            // The text is rebuilt from the parsed target, so what is sent is what was compared
            // with the prefix.
            return url_target_text(*target);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> tool_url_allowed(const std::string& url, const GCDict* policy) {
    const Value* prefixes = policy ? tool_dict_find(policy, "url_prefixes") : nullptr;
    if (!prefixes) {
        if (is_file_url(url)) return std::nullopt;
        return url;
    }
    // A list of the wrong type refuses every URL, as an empty array does; only a missing list
    // leaves web URLs open.
    if (!prefixes->is_arr()) return std::nullopt;
    return is_file_url(url) ? allowed_file(url, prefixes->as_array()) : allowed_web(url, prefixes->as_array());
}

std::string tool_read_allowed_file(const std::string& url, const GCDict* policy, const char* name, int line) {
    // This lambda always throws, so the code after each call may rely on the condition it tested.
    const auto outside = [&]() -> void {
        throw JitThrow(std::string(name) + "(): URL is outside policy.url_prefixes", line);
    };
    const Value* prefixes = policy ? tool_dict_find(policy, "url_prefixes") : nullptr;
    if (!is_file_url(url) || !prefixes || !prefixes->is_arr()) outside();
    const std::optional<AllowedFile> file = allowed_file_path(url, prefixes->as_array());
    if (!file) outside();
    // The resolved path holds no link, so none may appear on the way down.
    const std::size_t skip = file->folder == "/" ? 1 : file->folder.size() + 1;
    // For folder "/srv/a" and path "/srv/a/x/y", skip is 7 and this is "x/y". When the prefix
    // names the file itself, it is empty.
    const std::string relative = file->path.size() > skip ? file->path.substr(skip) : std::string();
    ZevoRegularFileReader reader;
    const ZevoRegularOpen opened = reader.open_beneath(file->folder, relative);
    if (opened == ZevoRegularOpen::symlink) outside();
    std::string bytes;
    // Asking resize() for more than max_size() would throw a C++ length error instead of the
    // script error below.
    if (opened == ZevoRegularOpen::ok && reader.size() <= bytes.max_size()) {
        bytes.resize(static_cast<std::size_t>(reader.size()));
        const long long got = reader.read_full(bytes.data(), bytes.size());
        if (got >= 0) {
            // The read may yield fewer bytes than the size reported at opening, so the unused tail
            // is dropped.
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
    }
    throw JitThrow("file_read(): cannot open '" + file->path + "'", line);
}

}  // namespace ZevoStd
