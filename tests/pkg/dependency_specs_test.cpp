// Dependency entries read from manifests, the constraints they impose,
// command-line package references, labels and requirement summaries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dependency_specs.h"

namespace {

using namespace ZevoPkg;

// Writes the entries as name=spec in their original order, so one comparison covers order,
// duplicates and blanks.
std::vector<std::string> flat(const std::vector<DependencySpec>& specs) {
    std::vector<std::string> out;
    for (const DependencySpec& s : specs) out.push_back(s.name + "=" + s.spec);
    return out;
}

// Names are normalised, with dashes and blanks turned into underscores, but specs keep their
// blanks, as in " 2 ". Entries whose value is not a string are skipped, and a repeated name yields
// two entries.
TEST(PkgDependencySpecs, ReadFromTheManifest) {
    struct Case {
        std::string manifest;
        std::vector<std::string> entries;
    } cases[] = {
        {R"({"dependencies": {"left-pad": "^1.0", "util": "file:../util"}})", {"left_pad=^1.0", "util=file:../util"}},
        {R"({"dependencies": {}})", {}},
        {R"({"name": "x"})", {}},
        {"", {}},
        {R"({"dependencies": {"a": "1", "n": 2, "b": " 2 "}})", {"a=1", "b= 2 "}},
        // The body ends at the first '}', so a nested object cuts it short.
        {R"({"dependencies": {"a": "1", "b": {"x": "y"}, "c": "2"}})", {"a=1", "x=y"}},
        {R"({"dependencies": {"q\"k y": "v\\w"}})", {"q\"k_y=v\\w"}},
        {R"({"dependencies": {"a": "1", "a": "2"}})", {"a=1", "a=2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(flat(manifest_dependency_specs(c.manifest)), c.entries) << c.manifest;
}

// A file: spec imposes no constraint. The registry: prefix goes, and so does the package name when
// it matches after normalisation: my-pkg and my_pkg agree, leaving 2. A different name stays,
// giving bar@2. Prefixes are case-sensitive, so File:x passes through unchanged.
TEST(PkgDependencySpecs, Constraints) {
    struct Case {
        const char *name, *spec, *constraint;
    } cases[] = {
        {"foo", " ^1.0 ", "^1.0"},       {"foo", "file:../foo", ""},        {"foo", " file:x", ""},
        {"foo", "registry:foo@~1.2", "~1.2"}, {"foo", "registry:foo", ""}, {"foo", "registry:foo@", ""},
        {"my-pkg", "registry:my_pkg@2", "2"}, {"foo", "registry:bar@2", "bar@2"}, {"foo", "File:x", "File:x"},
        {"foo", "registry:foo@ >=1 <2 ", ">=1 <2"}, {"foo", "", ""}, {"foo", "latest", "latest"},
    };
    for (const Case& c : cases) EXPECT_EQ(dependency_constraint(c.name, c.spec), c.constraint) << c.name << " " << c.spec;
}

// The last @ splits name from version, so a@b@2 gives a@b and 2. An @ in first place does not
// split. Without a split the version is latest, but foo@ gives an empty one.
TEST(PkgDependencySpecs, ReferencesLabelsAndSummaries) {
    struct Case {
        const char *text, *name, *version;
    } cases[] = {
        {"foo@2", "foo", "2"}, {"foo@ ^2", "foo", " ^2"}, {"my-pkg", "my_pkg", "latest"},
        {"a@b@2", "a@b", "2"}, {"@2", "@2", "latest"},   {"foo@", "foo", ""},
    };
    for (const Case& c : cases) {
        const PackageRef ref = parse_package_ref(c.text);
        EXPECT_EQ(ref.name, c.name) << c.text;
        EXPECT_EQ(ref.version, c.version) << c.text;
    }
    EXPECT_EQ(package_label("my-pkg", ""), "my_pkg");
    EXPECT_EQ(package_label("my-pkg", "2"), "my_pkg@2");
    EXPECT_EQ(dependency_requirement_summary({}), "");
    // An empty requirer is shown as root and an empty spec as *.
    EXPECT_EQ(dependency_requirement_summary({{"x", "", "", {}}}), "root -> *");
    EXPECT_EQ(dependency_requirement_summary({{"x", "^1.0", "", {}}, {"x", "~1.2", "app@2", {}}}),
              "root -> ^1.0; app@2 -> ~1.2");
}

}  // namespace
