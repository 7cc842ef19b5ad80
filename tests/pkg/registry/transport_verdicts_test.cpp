// One package, one verdict: a version published into a registry folder
// installs alike from that folder and from the loopback HTTP registry
// serving the same index and bundle, and both copies hold exactly the files
// the version folder's hash covers. What a package manager or pipeline
// wrote into the package (the store, reports, generated docs) is not
// published at all.
#include <set>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "registry/registry_index.h"
#include "support/fake_registry.h"
#include "trust/package_hash.h"

namespace {

using namespace pkg_test;

// Both consumer projects start from this same text with no dependencies, so a difference between
// the two installs can only come from the transport.
const std::string kProject = "{\n  \"name\": \"app\",\n  \"dependencies\": {}\n}\n";

// Paths are made relative to root and written with forward slashes, so sets taken from a version
// folder and from a store compare directly. Only regular files are listed; an empty directory
// leaves no trace in the result.
std::set<std::string> files_below(const fs::path& root) {
    std::set<std::string> files;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
        if (it->is_regular_file()) files.insert(it->path().lexically_relative(root).generic_string());
    return files;
}

// Goes through the parsed index rather than searching its text, and gives an empty string when
// demo 1.0.0 is not listed.
std::string index_hash(const std::string& index) {
    for (const ZevoPkg::RegistryPackage& p : ZevoPkg::parse_registry_packages(index))
        if (p.name == "demo" && p.version == "1.0.0") return p.hash;
    return "";
}

TEST(PkgTransportVerdicts, FolderAndHttpInstallTheSameFiles) {
    struct Case {
        std::string label;
        std::vector<std::pair<std::string, std::string>> extra;  // files beside the manifest and main.zevo
        std::vector<std::string> left_out;                       // of them, what is not published
    } cases[] = {
        {"plain", {}, {}},
        {"bytes", {{"data/odd.txt", "tab\there \"quoted\" back\\slash\r\n\x01\xff"}}, {}},
        {"nested bundle and signature names",
         {{"sub/package.zevobundle.json", "{\"files\": []}"}, {"sub/zevo.pkg.sig", "not ours"}},
         {}},
        {"installed store",
         {{"packages/dep/zevo.pkg.json", "{\"name\": \"dep\"}"},
          {"packages/dep/zevo.pkg.sig", "sig"},
          {"packages/dep/package.zevobundle.json", "{}"}},
         {"packages/dep/zevo.pkg.json", "packages/dep/zevo.pkg.sig", "packages/dep/package.zevobundle.json"}},
        {"reports and generated docs",
         {{"artifacts/release-test.json", "{\"root\": \"/home/someone/demo\"}"},
          {"zevo-test-report.json", "{\"root\": \"/home/someone/demo\"}"},
          {"docs/index.html", "<html>"},
          {"docs/api.json", "{}"},
          {"docs/search-index.json", "{}"},
          {"docs/guide.md", "hand-written"}},
         {"artifacts/release-test.json", "zevo-test-report.json", "docs/index.html", "docs/api.json",
          "docs/search-index.json"}},
    };
    // Each case gets its own scratch folder, so a package published for one case cannot show up in
    // the registry or store of the next.
    for (const Case& c : cases) {
        clear_zevo_environment();
        use_loopback_without_proxy();
        Scratch s;
        s.write("demo/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}");
        s.write("demo/main.zevo", "print(1)\n");
        for (const auto& [path, bytes] : c.extra) s.write("demo/" + path, bytes);
        s.write("folder/zevo.pkg.json", kProject);
        s.write("http/zevo.pkg.json", kProject);
        {
            // Publishing takes place in the scratch root, which puts the registry at registry/
            // below it. The block ends this before the installs, which run in their own project
            // folders.
            InFolder in(s.root());
            const PkgRun r = run_entry({"publish", "demo"});
            ASSERT_EQ(r.status, 0) << c.label << ": " << r.err;
        }
        const fs::path version = s.root() / "registry/demo/1.0.0";
        const std::string index = s.read("registry/index.json");
        const std::string bundle = s.read("registry/demo/1.0.0/package.zevobundle.json");
        // The index hash is the reference for both stores further down, so the case cannot go on
        // unless it equals the hash recomputed from the version folder.
        ASSERT_EQ(index_hash(index), ZevoPkg::package_hash(version)) << c.label;

        // Publishing adds zevo.pkg.sig to the two source files. In the reports case six extra
        // files are inserted and five erased again, which leaves docs/guide.md and an expected set
        // of four names.
        std::set<std::string> expected = {"zevo.pkg.json", "main.zevo", "zevo.pkg.sig"};
        for (const auto& [path, bytes] : c.extra) expected.insert(path);
        for (const std::string& path : c.left_out) expected.erase(path);
        std::set<std::string> in_version = files_below(version);
        // Only the bundle at the top of the version folder is taken out. One in a subfolder, such
        // as sub/package.zevobundle.json, is package content and stays in the comparison.
        in_version.erase("package.zevobundle.json");
        EXPECT_EQ(in_version, expected) << c.label;

        FakeRegistry registry;
        registry.serve("/index.json", index);
        registry.serve("/demo/1.0.0/package.zevobundle.json", bundle);
        const struct {
            const char* project;
            const char* variable;
            std::string value;
        } transports[] = {{"folder", "ZEVO_REGISTRY", (s.root() / "registry").string()},
                          {"http", "ZEVO_REGISTRY_URL", registry.url()}};
        for (const auto& t : transports) {
            InFolder in(s.root() / t.project);
            // The variable lives for one pass of the loop, so the HTTP install does not run with
            // the folder registry still configured.
            EnvVar where(t.variable, t.value);
            const PkgRun r = run_entry({"install", "demo@1.0.0"});
            EXPECT_EQ(r.status, 0) << c.label << " over " << t.project << ": " << r.err;
            const fs::path store = s.root() / t.project / "packages/demo";
            // A folder install copies the version folder's own bundle too,
            // which no hash counts.
            std::set<std::string> in_store = files_below(store);
            in_store.erase("package.zevobundle.json");
            // The store is held against what was really published, not against the expected list,
            // so a publishing mistake and an install mistake show up as separate failures.
            EXPECT_EQ(in_store, in_version) << c.label << " over " << t.project;
            EXPECT_EQ(ZevoPkg::package_hash(store), index_hash(index)) << c.label << " over " << t.project;
            for (const auto& [path, bytes] : c.extra) {
                // Files that were left out of publishing have no copy to compare. Skipping them
                // hides no loss, because the set comparison above already fails on a missing file.
                // The byte comparison catches content altered on the way, such as the CRLF, \x01
                // and \xff in data/odd.txt.
                if (fs::exists(store / path)) {
                    EXPECT_EQ(read_file(store / path), bytes) << c.label << " " << path;
                }
            }
        }

        // Back in the scratch root with both transport variables gone, the command checks the
        // registry folder that publish made.
        InFolder in(s.root());
        const PkgRun verified = run_entry({"verify-registry"});
        EXPECT_EQ(verified.status, 0) << c.label << ": " << verified.out << verified.err;
    }
}

}  // namespace
