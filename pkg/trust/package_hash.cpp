#include "trust/package_hash.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/host_text.h"
#include "core/whole_files.h"
#include "stdlib/formats/sha256.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

void add_block(ZevoStd::CheckpointSha256& digest, const std::string& relative, const fs::path& file) {
    const std::string bytes = read_all(file);
    digest.update("path:" + relative + "\nsize:" + std::to_string(bytes.size()) + "\n");
    digest.update(bytes);
    digest.update("\n");
}

}  // namespace

std::string package_hash(const fs::path& path) {
    ZevoStd::CheckpointSha256 digest;
    digest.update(std::string_view("zevo-package-sha256-v1\n"));
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        add_block(digest, path.filename().string(), path);
    } else if (fs::is_directory(path, ec)) {
        std::vector<fs::path> files;
        const auto options = fs::directory_options::skip_permission_denied;
        for (fs::recursive_directory_iterator it(path, options, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name == "package.zevobundle.json" || name == "zevo.pkg.sig") continue;
            if (it->is_regular_file(ec)) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) add_block(digest, path_to_generic_utf8(f.lexically_relative(path)), f);
    }
    return ZevoStd::sha256_to_hex(digest.finish());
}

}  // namespace ZevoPkg
