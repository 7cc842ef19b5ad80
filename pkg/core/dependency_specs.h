#pragma once
// Dependency declarations as they travel through the package manager: the
// entries of a manifest's "dependencies" object, package references typed
// on a command line, and who demands which package.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

// One manifest entry: the normalised, unescaped key and the unescaped value.
struct DependencySpec {
    std::string name;
    std::string spec;
};

// name@version from a command line; version is "latest" when none is given.
struct PackageRef {
    std::string name;
    std::string version;
};

// One demand on a package, with the folder a relative "file:" path of it is
// resolved against.
struct DependencyRequirement {
    std::string name;
    std::string spec;
    std::string required_by;  // a package label; empty means the project ("root")
    std::filesystem::path base;
};

// The string entries of the first "dependencies" object, up to its first
// '}', in text order.
std::vector<DependencySpec> manifest_dependency_specs(std::string_view manifest);
// The version constraint a spec puts on the package called name: none for
// "file:" and for a bare "registry:name", the range after "registry:name@",
// else the trimmed spec.
std::string dependency_constraint(std::string_view name, std::string_view spec);
PackageRef parse_package_ref(std::string_view text);
// The normalised name, then "@" and the version when there is one.
std::string package_label(std::string_view name, std::string_view version);
// "root -> ^1.0; app@2 -> ~1.2"
std::string dependency_requirement_summary(const std::vector<DependencyRequirement>& requirements);

}  // namespace ZevoPkg
