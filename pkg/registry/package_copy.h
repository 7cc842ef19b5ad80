#pragma once
// The copy of a package folder that publishing places in the registry: it
// never descends into the folders it is told to leave out (the registry
// itself when it lies inside the package), never carries in a file from
// outside the package through a symbolic link, and never loops.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ZevoPkg {

// Copies every regular file below `source` into `target` (created when
// missing), overwriting. Links that resolve inside the package are copied
// as the files or folders they point to; a link that resolves outside it,
// or to a folder it is already inside, stops the copy. Folders in `skip`
// (compared after resolving) are left out with everything in them, and so
// is every entry for which `leave_out`, given its path relative to the
// package, is true; other kinds of file (sockets, pipes) are not copied.
// False with `error` set on any failure; what was copied up to it stays.
bool copy_package_tree(const std::filesystem::path& source, const std::filesystem::path& target,
                       const std::vector<std::filesystem::path>& skip, std::string& error,
                       const std::function<bool(const std::filesystem::path&)>& leave_out = {});

}  // namespace ZevoPkg
