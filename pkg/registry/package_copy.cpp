/*
 * Copies a folder tree by working through a list of pending folders, each with its source, its
 * destination and the resolved folders above it. Links are followed and their content copied,
 * provided they resolve inside the source root and do not lead back into a folder being walked.
 * The first error ends the copy with a message, and what was copied before stays in the target.
 */
#include "registry/package_copy.h"

#include <algorithm>
#include <system_error>

#include "core/host_text.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /a/pkg2 is not inside /a/pkg although the text begins alike.
// The root itself counts as inside. Both paths must be resolved already, since ".." and links are
// not interpreted here.
bool inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

struct Pending {
    fs::path from, to;
    std::vector<fs::path> chain;  // the resolved folders it lies in, itself last
};

}  // namespace

bool copy_package_tree(const fs::path& source, const fs::path& target, const std::vector<fs::path>& skip,
                       std::string& error, const std::function<bool(const fs::path&)>& leave_out) {
    std::error_code ec;
    const fs::path root = fs::canonical(source, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    std::vector<fs::path> left_out;
    for (const fs::path& s : skip) {
        const fs::path resolved = fs::weakly_canonical(s, ec);
        if (!ec) left_out.push_back(resolved);
    }
    // An explicit list instead of recursion: a deep tree costs no stack.
    std::vector<Pending> pending{{source, target, {root}}};
    while (!pending.empty()) {
        Pending folder = std::move(pending.back());
        pending.pop_back();
        fs::create_directories(folder.to, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        std::error_code walk;
        for (fs::directory_iterator it(folder.from, walk), end; !walk && it != end; it.increment(walk)) {
            const fs::path& entry = it->path();
            const fs::path to = folder.to / entry.filename();
            // Asked before the entry is resolved, so a dangling link that is left out cannot fail
            // the copy. It gets the path within the package, such as src/a.txt.
            if (leave_out && leave_out(to.lexically_relative(target))) continue;
            const fs::path resolved = fs::canonical(entry, ec);
            if (ec) {
                error = path_to_generic_utf8(entry) + ": " + ec.message();
                return false;
            }
            // Compares resolved paths, so a link to a skipped path is left out too. A skipped
            // folder is never queued, and its contents go with it.
            if (std::find(left_out.begin(), left_out.end(), resolved) != left_out.end()) continue;
            const bool link = it->is_symlink(ec);
            if (link && !inside(resolved, root)) {
                error = "symbolic link " + path_to_generic_utf8(entry) + " points outside the package";
                return false;
            }
            if (fs::is_directory(resolved, ec)) {
                // With a/loop pointing to a, the chain is {root, root/a} and the link resolves to
                // root/a: found, so refused. Two sibling links to one folder are fine, as each
                // chain holds only its own ancestors.
                if (std::find(folder.chain.begin(), folder.chain.end(), resolved) != folder.chain.end()) {
                    error = "symbolic link " + path_to_generic_utf8(entry) + " loops back into its own folder";
                    return false;
                }
                Pending next{entry, to, folder.chain};
                next.chain.push_back(resolved);
                pending.push_back(std::move(next));
            } else if (fs::is_regular_file(resolved, ec)) {
                // Opened without waiting, so a file swapped for a FIFO meanwhile cannot hang the copy.
                if (!copy_regular_file(resolved, to, error)) return false;
            }
        }
        // A failed step ends the loop just as the last entry does; only `walk`, kept apart from
        // the reused `ec`, tells them apart.
        if (walk) {
            error = path_to_generic_utf8(folder.from) + ": " + walk.message();
            return false;
        }
    }
    return true;
}

}  // namespace ZevoPkg
