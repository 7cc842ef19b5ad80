#pragma once
// How the declared dependencies stand in a package's store folder, as the
// doctor and the quality score judge it.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "core/dependency_specs.h"

namespace ZevoPkg {

struct DependencyInstallState {
    std::size_t missing = 0;     // no folder under packages/
    std::size_t mismatched = 0;  // installed version outside the constraint
};

// A folder without its own manifest counts as version 0.0.0.
DependencyInstallState dependency_install_state(const std::filesystem::path& root,
                                                const std::vector<DependencySpec>& deps);

}  // namespace ZevoPkg
