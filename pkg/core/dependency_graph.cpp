/*
 * Resolves a project's dependencies into a graph with one chosen version and source per package
 * name. The project's manifest fills a queue of requirements. Each one taken from the queue joins
 * its package's entry, the package is chosen again under all its requirements so far, and the
 * manifest of the chosen package queues further ones. A failed choice adds a message to the
 * graph's errors and the walk goes on with the next requirement.
 */
#include "core/dependency_graph.h"

#include <iostream>
#include <memory>
#include <set>
#include <system_error>

#include "core/file_names.h"
#include "core/folder_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/package_store.h"
#include "core/text.h"
#include "core/versions.h"
#include "core/whole_files.h"
#include "registry/package_bundles.h"
#include "registry/registry_index.h"
#include "registry/registry_location.h"
#include "registry/registry_manifest.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& p) {
    // The error code overload makes a path that cannot be examined count as absent instead of
    // throwing.
    std::error_code ec;
    return fs::exists(p, ec);
}

// The registry as one resolution sees it. A local index is read and parsed
// once per resolution (its text cannot change meanwhile, since resolution
// writes nothing but a missing index); an HTTP index is fetched for every
// choice, as a service may answer differently from one request to the next.
class RegistryChoices {
public:
    bool select(const std::string& name, const std::string& constraint, RegistryPackage& out, std::string& error) {
        if (!registry_url().empty()) return select_registry_package(name, constraint, out, error);
        // Read at the first package that needs the registry, so a graph met by file folders and
        // installed packages does not load the index.
        if (!local_) local_ = std::make_unique<RegistryIndexView>(registry_index_text());
        return local_->select(name, constraint, out, error);
    }

private:
    std::unique_ptr<RegistryIndexView> local_;
};

// Works through the requirements in the order they were queued. Requirements are only added, never
// withdrawn: what an earlier choice of a package asked for stays in force after a later
// requirement changes that choice. The root path and the graph are held by reference and must
// outlive the resolver.
class Resolver {
public:
    Resolver(const fs::path& root, DependencyGraph& graph) : root_(root), graph_(graph) {}

    void enqueue(const DependencySpec& spec, const std::string& required_by, const fs::path& base) {
        DependencyRequirement r{normalize_name(spec.name), spec.spec, required_by, base};
        // The base folder is part of the key because the same relative file: spec means another
        // folder when declared elsewhere. The name is normalised first, so two spellings of one
        // package share an entry.
        std::string key = r.name + "|" + trim_copy(r.spec) + "|" + required_by + "|" + path_to_generic_utf8(base);
        if (!queued_.insert(std::move(key)).second) return;
        queue_.push_back(std::move(r));
    }

    void run() {
        // The queue grows while it is walked, so it is indexed, not iterated.
        for (std::size_t i = 0; i < queue_.size(); ++i) {
            const DependencyRequirement requirement = queue_[i];
            // Creates the entry on first sight, before anything is chosen, so a package that
            // cannot be resolved still appears in the graph with its requirements.
            ResolvedDependency& entry = graph_.packages[requirement.name];
            if (entry.name.empty()) entry.name = requirement.name;
            entry.requirements.push_back(requirement);
            entry.constraint = combined_constraint(entry);
            if (choose(entry)) expand(entry);
        }
    }

private:
    // Joins the constraints of all requirements with spaces, leaving out those that restrict
    // nothing. If dependency_constraint gives ">=1.0", "*" and "<2.0", the result is ">=1.0 <2.0";
    // if none restricts, it is empty.
    static std::string combined_constraint(const ResolvedDependency& entry) {
        std::string out;
        for (const DependencyRequirement& r : entry.requirements) {
            const std::string c = dependency_constraint(entry.name, r.spec);
            if (c.empty() || c == "*" || c == "latest") continue;
            if (!out.empty()) out += ' ';
            out += c;
        }
        return out;
    }

    void fail(std::string message) { graph_.errors.push_back(std::move(message)); }

    // Sets every field of the choice together, so that a new choice leaves nothing behind from the
    // one it replaces.
    static void take(ResolvedDependency& entry, const std::string& version, std::string source, fs::path path,
                     bool installed, bool registry, bool file) {
        entry.version = version;
        entry.source = std::move(source);
        entry.path = std::move(path);
        entry.installed = installed;
        entry.from_registry = registry;
        entry.from_file = file;
    }

    // False when the choice failed; the entry then keeps its earlier choice.
    bool choose(ResolvedDependency& entry) {
        // Sources are tried in a fixed order: a file: folder if any requirement names one, then
        // the installed copy, then the registry. A file: requirement settles the source for the
        // whole package, and when its folder fails there is no falling back to the other two.
        const std::string& key = entry.name;
        const std::string& constraint = entry.constraint;

        fs::path folder;
        bool have_folder = false, conflict = false;
        for (const DependencyRequirement& r : entry.requirements) {
            const std::string spec = trim_copy(r.spec);
            if (spec.rfind("file:", 0) != 0) continue;
            fs::path p(spec.substr(5));
            // Relative specs count from the folder of the manifest that declared them:
            // "file:../util" with base /work/app becomes /work/util. A POSIX absolute path has no
            // root name and also comes here, but joining it to a base gives the path itself.
            if (!(p.has_root_name() && p.has_root_directory())) p = r.base / p;
            // Normalised so that different spellings of one folder compare equal below. This works
            // on the text alone and does not follow links.
            p = p.lexically_normal();
            if (!have_folder) {
                folder = std::move(p);
                have_folder = true;
            } else if (p.generic_string() != folder.generic_string()) {
                fail(key + " has conflicting file sources: " + folder.generic_string() + " and " + p.generic_string());
                // The loop goes on after a conflict, so every folder that differs from the first
                // one is reported.
                conflict = true;
            }
        }
        if (conflict) return false;

        if (have_folder) {
            if (!present(folder)) {
                fail(key + " file dependency not found: " + path_to_generic_utf8(folder));
                return false;
            }
            std::error_code ec;
            // A path that is not a folder has no manifest to read and counts as version 0.1.0.
            const std::string version = fs::is_directory(folder, ec)
                                            ? manifest_field(read_all(folder / kManifest), "version", "0.1.0")
                                            : std::string("0.1.0");
            // Other requirements may still ask for a version range, which the folder's version has
            // to meet too.
            if (!version_satisfies_constraint(version, constraint)) {
                fail(key + "@" + version + " from " + path_to_generic_utf8(folder) + " does not satisfy " + constraint);
                return false;
            }
            take(entry, version, path_to_generic_utf8(folder) + " (file)", folder, false, false, true);
            return true;
        }

        // The name joins the store path and the registry path below.
        if (!is_plain_folder_name(key)) {
            fail("refusing to resolve: " + not_plain_folder_name("package name", key));
            return false;
        }
        const fs::path store = package_dir(key);
        if (present(store)) {
            const std::string version = manifest_field(read_all(store / kManifest), "version", "0.0.0");
            // An installed copy that does not fit is no error. With 1.0.0 in the store and a
            // constraint of ">=2.0", control falls through to the registry.
            if (version_satisfies_constraint(version, constraint)) {
                take(entry, version, path_to_generic_utf8(store) + " (installed)", store, true, false, false);
                return true;
            }
        }

        RegistryPackage picked;
        std::string reason;
        if (!registry_.select(key, constraint, picked, reason)) {
            std::string message = key + " cannot be resolved";
            if (!constraint.empty()) message += " for " + constraint;
            fail(message + " required by " + dependency_requirement_summary(entry.requirements) + " (" + reason + ")");
            return false;
        }
        if (!registry_url().empty()) {
            // The path stays empty as there is no local folder. Because of that, expand falls back
            // to the project root as base, and selected_dependency_manifest asks the registry for
            // the manifest.
            take(entry, picked.version, registry_bundle_url(PackageRef{key, picked.version}) + " (http registry)", {},
                 false, true, false);
        } else {
            // The version comes from the index and is about to become a path component, so it must
            // be a plain name before it is joined.
            if (!is_plain_folder_name(picked.version)) {
                fail("refusing to resolve " + key + ": " + not_plain_folder_name("version", picked.version));
                return false;
            }
            fs::path version_folder = registry_root() / key / picked.version;
            // Built in its own statement because version_folder is moved from in the call below,
            // where the order of evaluating arguments is not fixed.
            std::string source = path_to_generic_utf8(version_folder) + " (registry)";
            take(entry, picked.version, std::move(source), std::move(version_folder), false, true, false);
        }
        return true;
    }

    void expand(const ResolvedDependency& entry) {
        // A package is chosen again for each new requirement, often with the same result; its
        // manifest is then not read again. This also ends cycles: when a needs b and b needs a,
        // the second visit to a stops here.
        if (!expanded_.insert(entry.name + "|" + entry.version + "|" + entry.source).second) return;
        const std::string label = package_label(entry.name, entry.version);
        const fs::path base = entry.path.empty() ? root_ : entry.path;
        for (const DependencySpec& spec : manifest_dependency_specs(selected_dependency_manifest(entry))) {
            // A published manifest must not make this machine read (and
            // later copy) a local folder of its choosing.
            if (entry.from_registry && trim_copy(spec.spec).rfind("file:", 0) == 0) {
                fail(normalize_name(spec.name) + " file dependency not allowed from registry package " + label);
                continue;
            }
            enqueue(spec, label, base);
        }
    }

    const fs::path& root_;
    DependencyGraph& graph_;
    std::vector<DependencyRequirement> queue_;
    std::set<std::string> queued_;
    std::set<std::string> expanded_;
    RegistryChoices registry_;
};

void print_report(const std::string& project_label, const DependencyGraph& graph) {
    std::string out = "Dependency resolution\nroot: " + project_label + "\n";
    if (graph.packages.empty()) out += "No dependencies\n";
    for (const auto& [name, entry] : graph.packages) {
        out += entry.resolved() ? name + "  " + entry.version + "  " + entry.source + "\n" : name + "  <unresolved>\n";
        for (const DependencyRequirement& r : entry.requirements)
            out += "  required by " + (r.required_by.empty() ? std::string("root") : r.required_by) + ": " +
                   (r.spec.empty() ? std::string("*") : r.spec) + "\n";
    }
    std::cout << out;
    print_dependency_graph_errors(graph);
}

}  // namespace

// Gives null both for an unknown name and for an entry without a successful choice. The pointer
// refers into packages, so it is valid only as long as the graph and that entry are.
const ResolvedDependency* DependencyGraph::resolved(const std::string& name) const {
    const auto it = packages.find(normalize_name(name));
    return it != packages.end() && it->second.resolved() ? &it->second : nullptr;
}

ProjectIdentity project_identity(const std::string& manifest, const fs::path& root) {
    return {normalize_name(manifest_field(manifest, "name", root.filename().string())),
            manifest_field(manifest, "version", "0.1.0")};
}

DependencyGraph resolve_dependency_graph(const fs::path& root, bool print) {
    DependencyGraph graph;
    const fs::path manifest_path = root / kManifest;
    const std::string manifest = read_all(manifest_path);
    // An empty manifest is treated like a missing one, and the graph returned then holds only this
    // error.
    if (manifest.empty()) {
        graph.errors.push_back("zevo.pkg.json not found: " + path_to_generic_utf8(manifest_path));
        if (print) print_dependency_graph_errors(graph);
        return graph;
    }
    const ProjectIdentity project = project_identity(manifest, root);
    const std::string label = package_label(project.name, project.version);
    Resolver resolver(root, graph);
    // All direct dependencies are queued before the run starts, so they are handled ahead of
    // anything their own manifests ask for.
    for (const DependencySpec& spec : manifest_dependency_specs(manifest)) resolver.enqueue(spec, label, root);
    resolver.run();
    if (print) print_report(label, graph);
    return graph;
}

void print_dependency_graph_errors(const DependencyGraph& graph) {
    for (const std::string& e : graph.errors) std::cout << "[resolve] " << e << '\n';
}

// Prefers the manifest in the chosen local folder; the registry is asked only for a registry
// choice without such a folder. The result is empty when neither applies, for example for a file:
// dependency that is not a folder.
std::string selected_dependency_manifest(const ResolvedDependency& dependency) {
    std::error_code ec;
    if (!dependency.path.empty() && fs::is_directory(dependency.path, ec)) return read_all(dependency.path / kManifest);
    if (dependency.from_registry && !dependency.version.empty())
        return registry_package_manifest(dependency.name, dependency.version);
    return "";
}

}  // namespace ZevoPkg
