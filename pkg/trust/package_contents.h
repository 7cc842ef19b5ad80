#pragma once
// What a package consists of: the one list of files that its canonical
// hash covers and its bundle carries, so a package unpacked from a bundle
// hashes as the folder it was bundled from. Publishing copies a package's
// own source only: the names a published package leaves out are here too.

#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

struct PackageEntry {
    std::filesystem::path path;
    std::string relative;      // below the root, generic form, UTF-8
    bool folder_link = false;  // a link to a folder: never descended, counted by its target text
    std::string target;        // that text, generic form
    bool operator<(const PackageEntry& other) const { return path < other.path; }
};

// Every regular file below `root` (a link to a file counts as that file)
// and every link to a folder, in component-wise path order, except the
// package's own signature and bundle at its root (package_hash_ignored).
// The hash writes these texts between line feeds, so a relative path or
// link target holding a control byte would let two trees share a hash:
// such a package is refused (thrown, naming the path with the byte shown
// as \xHH), as are errors of the walk.
std::vector<PackageEntry> package_entries(const std::filesystem::path& root);

// True for the package's own signature and bundle: `path`'s last
// component is zevo.pkg.sig or package.zevobundle.json. The lists above
// leave them out at the root only, where the package's own ones lie.
bool package_hash_ignored(const std::filesystem::path& path);

// True for what a publish leaves out of a package, given by its path
// relative to the package root: what the package manager and its pipelines
// write into a package folder rather than what its author wrote. The store
// "packages/" (installed dependencies and their signatures), "artifacts/"
// (stage, release and benchmark reports), the test report
// "zevo-test-report.json" and the generated documentation "docs/index.html",
// "docs/api.json" and "docs/search-index.json".
bool left_out_of_publish(const std::filesystem::path& relative);

}  // namespace ZevoPkg
