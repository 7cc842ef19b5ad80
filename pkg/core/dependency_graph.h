#pragma once
// Dependency resolution: from the project's manifest to one chosen version
// per package name, where each came from and who demanded it. The walk is
// greedy and never backtracks; every later demand on a package narrows its
// constraint and chooses it again.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/dependency_specs.h"

namespace ZevoPkg {

struct ResolvedDependency {
    std::string name;     // normalised, equal to the map key
    std::string version;  // empty while unresolved
    std::string source;   // where the version came from, as shown
    std::string constraint;
    std::filesystem::path path;  // empty for an HTTP registry package
    bool installed = false;
    bool from_registry = false;
    bool from_file = false;
    std::vector<DependencyRequirement> requirements;  // in the order processed

    bool resolved() const noexcept { return !version.empty(); }
};

struct DependencyGraph {
    std::map<std::string, ResolvedDependency> packages;  // the project is never an entry
    std::vector<std::string> errors;

    bool ok() const noexcept { return errors.empty(); }
    // The entry of the name (normalised here) when it is resolved, else null.
    const ResolvedDependency* resolved(const std::string& name) const;
};

// The project's normalised "name" (default: the folder's last component)
// and its "version" (default "0.1.0").
struct ProjectIdentity {
    std::string name;
    std::string version;
};
ProjectIdentity project_identity(const std::string& manifest, const std::filesystem::path& root);

// Resolves the project in `root` (an absolute folder). Reads manifests, the
// store and the registry; writes nothing into the project. With `print`
// the text report goes to standard output.
DependencyGraph resolve_dependency_graph(const std::filesystem::path& root, bool print);

// "[resolve] <message>" per error on standard output.
void print_dependency_graph_errors(const DependencyGraph& graph);

// The manifest text of the chosen version: from its folder, else (for an
// HTTP registry package) from the registry; empty when there is none.
std::string selected_dependency_manifest(const ResolvedDependency& dependency);

// The resolve report (schema zevo.package.resolve.v1) on standard output.
void write_dependency_graph_json(const std::filesystem::path& root, const DependencyGraph& graph);

}  // namespace ZevoPkg
