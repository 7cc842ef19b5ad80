/*
 * Walks a directory tree with an explicit stack of relative folder paths instead of recursion.
 * Each round pops one folder, opens it below the root and sorts its entries by the type readdir
 * reports, calling fstatat only for links and unknown types. Files go to the visitor at once,
 * while subfolders wait on the stack.
 */
#include "platform/dir_walk.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Dir {
public:
    explicit Dir(DIR* d) noexcept : d_(d) {}
    ~Dir() {
        if (d_) ::closedir(d_);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    DIR* get() const noexcept { return d_; }

private:
    DIR* d_;
};

enum class Kind { skip, file, folder };

Kind kind_of(int dir_fd, const struct dirent* e) noexcept {
    switch (e->d_type) {
    case DT_REG:
        return Kind::file;
    case DT_DIR:
        return Kind::folder;
    // Flag 0 follows the link. One that leads to a folder is skipped, so a link cycle cannot make
    // the walk endless.
    case DT_LNK: {
        struct stat st {};
        return ::fstatat(dir_fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode) ? Kind::file : Kind::skip;
    }
    // Some filesystems leave the type unset. The first look does not follow links, so a link to a
    // folder is not taken for a folder; the second replaces st with the link's target.
    case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::skip;
        if (S_ISDIR(st.st_mode)) return Kind::folder;
        if (S_ISLNK(st.st_mode) && ::fstatat(dir_fd, e->d_name, &st, 0) != 0) return Kind::skip;
        return S_ISREG(st.st_mode) ? Kind::file : Kind::skip;
    }
    default:
        return Kind::skip;
    }
}

bool is_dot_or_dotdot(const char* n) noexcept { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

}  // namespace

std::error_code zevo_walk_regular_files(const std::string& root, ZevoFileVisit visit, void* context) {
    // Folders still to read, as paths relative to the root ("" is the root,
    // else ending in '/'). Each folder is read whole and closed before the
    // next is opened, so one descriptor is open at a time at any depth.
    std::vector<std::string> pending{std::string()};
    std::string full, item;
    bool at_root = true;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        full.assign(root);
        if (!full.empty() && full.back() != '/') full.push_back('/');
        full.append(folder);
        Dir dir(::opendir(full.c_str()));
        if (!dir.get()) {
            const int e = errno;
            if (e == EACCES || e == EPERM) {
                at_root = false;
                continue;
            }
            if (at_root) return std::error_code(e, std::generic_category());
            return {};
        }
        at_root = false;
        const int fd = ::dirfd(dir.get());
        for (;;) {
            // readdir returns null both at the end and on failure, and only a nonzero errno tells
            // them apart.
            errno = 0;
            const struct dirent* e = ::readdir(dir.get());
            if (!e) {
                if (errno != 0) return {};
                break;
            }
            if (is_dot_or_dotdot(e->d_name)) continue;
            const Kind kind = kind_of(fd, e);
            if (kind == Kind::skip) continue;
            // In folder "a/", a file "b" is visited as "a/b" with length 2; a folder "b" is pushed
            // as "a/b/".
            item.assign(folder);
            item.append(e->d_name);
            if (kind == Kind::file) {
                visit(context, item, folder.size());
            } else {
                item.push_back('/');
                pending.push_back(item);
            }
        }
    }
    return {};
}
