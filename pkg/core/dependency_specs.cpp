/*
 * Turns manifest entries and command-line text into name and constraint pieces, and formats them
 * back for display; names read here pass through normalize_name, so later comparisons see one
 * spelling.
 */
#include "core/dependency_specs.h"

#include "core/json_readers.h"
#include "core/text.h"

namespace ZevoPkg {

std::vector<DependencySpec> manifest_dependency_specs(std::string_view manifest) {
    std::vector<DependencySpec> specs;
    for (auto& [key, value] : manifest_string_object(manifest, "dependencies"))
        specs.push_back({normalize_name(key), std::move(value)});
    return specs;
}

// For the package foo, "registry:foo@^1.2" gives "^1.2" and "registry:foo" gives no constraint,
// while "registry:^1.2" names no package, reaches the last line and gives "^1.2".
std::string dependency_constraint(std::string_view name, std::string_view spec) {
    const std::string t = trim_copy(spec);
    if (t.rfind("file:", 0) == 0) return "";
    if (t.rfind("registry:", 0) != 0) return t;
    const std::string rest = t.substr(9);
    const std::string wanted = normalize_name(name);
    const std::size_t at = rest.rfind('@');
    // The split at '@' counts only when the text before it is this package's own name.
    if (at != std::string::npos && normalize_name(rest.substr(0, at)) == wanted) return trim_copy(rest.substr(at + 1));
    if (normalize_name(rest) == wanted) return "";
    return trim_copy(rest);
}

PackageRef parse_package_ref(std::string_view text) {
    const std::size_t at = text.rfind('@');
    // A leading '@' stays part of the name, so "@x" is not split. "foo@" gives an empty version,
    // not "latest".
    if (at != std::string_view::npos && at != 0)
        return {normalize_name(text.substr(0, at)), std::string(text.substr(at + 1))};
    return {normalize_name(text), "latest"};
}

std::string package_label(std::string_view name, std::string_view version) {
    std::string label = normalize_name(name);
    if (!version.empty()) label += "@" + std::string(version);
    return label;
}

std::string dependency_requirement_summary(const std::vector<DependencyRequirement>& requirements) {
    std::string out;
    for (const DependencyRequirement& r : requirements) {
        if (!out.empty()) out += "; ";
        out += (r.required_by.empty() ? "root" : r.required_by) + " -> " + (r.spec.empty() ? "*" : r.spec);
    }
    return out;
}

}  // namespace ZevoPkg
