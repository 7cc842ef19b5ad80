#include "stdlib/ai/tool_urls.h"

#include <filesystem>
#include <system_error>

#include "base/path_text.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/web/url_target.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr std::string_view kFile = "file://";

bool is_file_url(std::string_view url) { return url.compare(0, kFile.size(), kFile) == 0; }

// The path a file URL's text names once every link and dot segment is
// resolved, without a trailing '/' (but "/" itself); nothing when the path
// cannot be resolved.
std::optional<std::string> real_path(std::string_view written) {
    if (written.find('\0') != std::string_view::npos) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path given = fs_path_from_utf8(written.empty() ? std::string(".") : std::string(written));
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    if (ec) return std::nullopt;
    std::string real = std::filesystem::weakly_canonical(absolute, ec).string();
    if (ec || real.empty()) return std::nullopt;
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    return real;
}

bool below(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::optional<std::string> allowed_file(const std::string& url, const GCArray* prefixes) {
    const std::optional<std::string> path = real_path(std::string_view(url).substr(kFile.size()));
    if (!path) return std::nullopt;
    for (const Value& e : prefixes->elements) {
        if (!e.is_str() || !is_file_url(e.as_string()->str)) continue;
        const std::optional<std::string> folder = real_path(std::string_view(e.as_string()->str).substr(kFile.size()));
        if (folder && below(*path, *folder)) return std::string(kFile) + *path;
    }
    return std::nullopt;
}

std::optional<std::string> allowed_web(const std::string& url, const GCArray* prefixes) {
    const std::optional<UrlTarget> target = url_target_parse(url);
    if (!target) return std::nullopt;
    for (const Value& e : prefixes->elements) {
        if (!e.is_str()) continue;
        const std::string& prefix = e.as_string()->str;
        if ((prefix.empty() && !target->has_userinfo) || url_prefix_covers(prefix, *target)) {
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
    if (!prefixes->is_arr()) return std::nullopt;
    return is_file_url(url) ? allowed_file(url, prefixes->as_array()) : allowed_web(url, prefixes->as_array());
}

}  // namespace ZevoStd
