// Installing from a local registry folder and from an HTTP registry on the
// loopback interface: version choice, yanks, bundles and the advisory gate.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/digests.h"
#include "core/json_text.h"
#include "pkg_test_support.h"
#include "registry/package_bundles.h"
#include "registry/registry_index.h"
#include "support/fake_registry.h"

namespace {

using pkg_test::bundle;
using pkg_test::EnvVar;
using pkg_test::InFolder;
using pkg_test::PkgRun;
using pkg_test::run_entry;
using pkg_test::Scratch;
namespace fs = std::filesystem;

// The starting manifest. Comparing with it afterwards also shows that a refused install recorded
// nothing.
const std::string kProject = "{\n  \"name\": \"app\",\n  \"dependencies\": {}\n}\n";

std::string recorded(const std::string& name, const std::string& spec) {
    return "{\n  \"name\": \"app\",\n  \"dependencies\": {\n    \"" + name + "\": \"" + spec + "\"\n  }\n}\n";
}

std::string version_manifest(const std::string& version) {
    return "{\"name\": \"foo\", \"version\": \"" + version + "\"}";
}

// The stages share one folder and build on each other: the yank of 1.10.0 still holds in the
// advisory stage, which is why a bare foo means 1.9.0 there.
TEST(PkgRegistryInstall, FolderVersionsYanksAndAdvisories) {
    pkg_test::clear_zevo_environment();
    Scratch s;
    // 1.9.0 and 1.10.0 tell numeric comparison from text comparison, which would put 1.9.0 on top.
    for (const char* v : {"1.2.0", "1.9.0", "1.10.0"}) s.write(std::string("registry/foo/") + v + "/zevo.pkg.json", version_manifest(v));
    // A folder name that is no version must be ignored, even with a manifest inside that claims a
    // higher one.
    s.write("registry/foo/latest/zevo.pkg.json", version_manifest("9.9.9"));
    s.write("registry/foo/1.10.0/src/foo.zevo", "ten");
    s.write("zevo.pkg.json", kProject);
    InFolder in(s.root());

    // No index yet: it is rebuilt, and the highest version is taken.
    PkgRun r = run_entry({"install", "foo"});
    EXPECT_EQ(r.out, "[OK] installed foo -> packages/foo\n") << r.err;
    EXPECT_EQ(s.read("zevo.pkg.json"), recorded("foo", "registry:foo@1.10.0"));
    EXPECT_EQ(s.read("packages/foo/src/foo.zevo"), "ten");
    EXPECT_NE(s.read("registry/index.json").find("{\"name\":\"foo\",\"version\":\"1.10.0\",\"bundle\":\"foo/1.10.0/package.zevobundle.json\",\"hash\":\""),
              std::string::npos);
    // Neither the folder latest nor the version in its manifest has reached the index.
    EXPECT_EQ(s.read("registry/index.json").find("9.9.9"), std::string::npos);

    // An exact version without a folder is not there: no other version is
    // taken in its place.
    s.write("zevo.pkg.json", kProject);
    r = run_entry({"install", "foo@1.5.0", "--json", "r.json"});
    EXPECT_EQ(r.status, 1);
    // The versions are listed in numeric order, and latest is not among them.
    EXPECT_EQ(r.err, "[error] registry package not found: foo@1.5.0 (the registry holds 1.2.0, 1.9.0, 1.10.0)\n");
    EXPECT_EQ(s.read("zevo.pkg.json"), kProject);
    EXPECT_FALSE(fs::exists(s.root() / "r.json"));
    // packages/foo still holds 1.10.0 from the first install; that does not stop an older version
    // from being installed when it is asked for exactly.
    r = run_entry({"install", "foo@1.2.0", "--json", "r.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.read("zevo.pkg.json"), recorded("foo", "registry:foo@1.2.0"));
    EXPECT_NE(s.read("r.json").find("  \"source\": \"registry/foo/1.2.0\",\n  \"destination\": \"packages/foo\",\n"
                                    "  \"from_registry\": true,\n  \"remote\": false,\n"),
              std::string::npos);

    // A version joins the registry path only as one plain folder name: ".."
    // would name the registry folder itself.
    s.write("zevo.pkg.json", kProject);
    r = run_entry({"install", "foo@.."});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] registry package not found: foo@.. (the registry holds 1.2.0, 1.9.0, 1.10.0)\n");
    EXPECT_EQ(s.read("zevo.pkg.json"), kProject);
    EXPECT_FALSE(fs::exists(s.root() / "packages/registry"));

    // A yanked version is skipped by the index (rebuilt once missing).
    s.write("registry/yanks.json", "{\n  \"yanked\": {\n    \"foo@1.10.0\": {\"name\":\"foo\",\"version\":\"1.10.0\","
                                   "\"reason\":\"broken\",\"by\":\"local-admin\",\"at\":\"2026-01-01T00:00:00Z\"}\n  }\n}\n");
    // The index on disk was built before the yank and does not carry it. Removing the file forces
    // the rebuild that takes in yanks.json.
    fs::remove(s.root() / "registry/index.json");
    s.write("zevo.pkg.json", kProject);
    r = run_entry({"install", "foo@^1.0"});
    // ^1.0 would allow 1.10.0 as well, so 1.9.0 is chosen because of the yank alone.
    EXPECT_EQ(s.read("zevo.pkg.json"), recorded("foo", "registry:foo@1.9.0")) << r.err;
    EXPECT_NE(s.read("registry/index.json").find("\"yanked\":true,\"yankReason\":\"broken\""), std::string::npos);
    r = run_entry({"install", "foo@^2.0"});
    // A range that nothing satisfies gives the general message, not the list of held versions that
    // an exact request gets.
    EXPECT_EQ(r.err, "[error] package source not found: foo@^2.0 (set ZEVO_REGISTRY or ZEVO_REGISTRY_URL)\n");

    // An active critical advisory blocks unless overridden; others warn.
    s.write("registry/advisories.json",
            "{\n  \"advisories\": [\n"
            "    {\"id\":\"1\",\"name\":\"foo\",\"version\":\"\",\"severity\":\"Critical\",\"status\":\"active\",\"title\":\"Bad\"},\n"
            "    {\"id\":\"2\",\"name\":\"foo\",\"version\":\"1.9.0\",\"severity\":\"low\",\"status\":\"active\",\"title\":\"\"},\n"
            "    {\"id\":\"3\",\"name\":\"foo\",\"version\":\"1.9.0\",\"severity\":\"high\",\"status\":\"resolved\",\"title\":\"Old\"},\n"
            "    {\"id\":\"4\",\"name\":\"foo\",\"version\":\"1.2.0\",\"severity\":\"high\",\"status\":\"active\",\"title\":\"Other\"}\n"
            "  ]\n}\n");
    s.write("zevo.pkg.json", kProject);
    // The install folder is cleared so that its absence after a refused run means something.
    fs::remove_all(s.root() / "packages");
    // Two of the four advisories apply to 1.9.0. The first has an empty version and so covers
    // every version; its "Critical" is recognised and printed in lower case. The second has an
    // empty title, so the colon is dropped. The third is resolved and the fourth names 1.2.0, so
    // neither is shown.
    const std::string warnings = "[warning] registry advisory critical foo: Bad\n[warning] registry advisory low foo@1.9.0\n";
    // An empty value, "0", "no" and "Off" with its capital all leave the block in place: setting
    // the variable is not enough, its value has to permit the install.
    for (const char* refusing : {"", "0", "Off", "no"}) {
        EnvVar allow("ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL", refusing);
        r = run_entry({"install", "foo"});
        EXPECT_EQ(r.status, 1) << refusing;
        EXPECT_EQ(r.out, warnings);
        EXPECT_EQ(r.err, "[error] install blocked by active critical registry advisory for foo@1.9.0; set "
                         "ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL=1 to override\n");
        EXPECT_FALSE(fs::exists(s.root() / "packages/foo"));
        EXPECT_EQ(s.read("zevo.pkg.json"), kProject);
    }
    EnvVar allow("ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL", "1");
    r = run_entry({"install", "foo"});
    EXPECT_EQ(r.status, 0);
    // The override lifts the block but not the warnings.
    EXPECT_EQ(r.out, warnings + "[OK] installed foo -> packages/foo\n");
    EXPECT_EQ(s.read("zevo.pkg.json"), recorded("foo", "registry:foo@1.9.0"));
}

// Walks through remote installs: an exact version, a bare name, a bundle with an escaping path, an
// unknown package and a blocking advisory.
TEST(PkgRegistryInstall, FromTheLoopbackRegistry) {
    pkg_test::clear_zevo_environment();
    pkg_test::use_loopback_without_proxy();
    pkg_test::FakeRegistry registry;
    // Quotes, a backslash, a control byte and 0xff, which is not valid UTF-8, must all come
    // through the bundle's encoding unchanged.
    const std::string content = "print(\"a\\tb\")\n\x01\xff";
    const std::string foo = bundle({{"src/foo.zevo", content}, {"zevo.pkg.json", version_manifest("1.2.0")}});
    // The index may record the bundle text's hash; install checks it.
    registry.serve("/index.json", "{\n  \"packages\": [\n    {\"name\":\"foo\",\"version\":\"1.2.0\",\"bundle\":\"foo/1.2.0/package.zevobundle.json\",\"hash\":\"" +
                                      ZevoPkg::sha256_text(foo) + "\"}\n  ]\n}\n");
    registry.serve("/foo/1.2.0/package.zevobundle.json", foo);
    // This bundle has a proper manifest and is not listed in the index, so the install gets as far
    // as unpacking it and fails over the "../x" entry.
    registry.serve("/bad/1.0.0/package.zevobundle.json",
                   bundle({{"zevo.pkg.json", version_manifest("1.0.0")}, {"../x", "escaped"}}));
    Scratch s;
    s.write("zevo.pkg.json", kProject);
    InFolder in(s.root());
    // The trailing slashes must be dropped before paths are appended: the expected bundle_url has
    // a single one.
    EnvVar url("ZEVO_REGISTRY_URL", registry.url() + "///");
    const std::string bundle_url = registry.url() + "/foo/1.2.0/package.zevobundle.json";

    PkgRun r = run_entry({"install", "foo@1.2.0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] installed foo@1.2.0 -> packages/foo from " + bundle_url + "\n");
    EXPECT_EQ(s.read("packages/foo/src/foo.zevo"), content);
    EXPECT_EQ(s.read("zevo.pkg.json"), recorded("foo", "registry:foo@1.2.0"));
    // The advisory request comes last, after the download. Nothing is served for it at this point
    // and the install still succeeds, so an unanswered advisory request does not block.
    const std::vector<std::string> seen = registry.requests();
    // Nothing local: the index is asked once more before the download, and
    // again for the hash it records.
    EXPECT_EQ(seen, (std::vector<std::string>{"/index.json", "/foo/1.2.0/package.zevobundle.json", "/index.json",
                                              "/api/advisories?name=foo&version=1.2.0&status=active"}));

    // A bare name picks its version from the index.
    s.write("zevo.pkg.json", kProject);
    r = run_entry({"install", "foo", "--json", "r.json"});
    EXPECT_EQ(r.out, "[OK] install report written: r.json\n[OK] installed foo@1.2.0 -> packages/foo from " + bundle_url + "\n");
    // For a remote install the source is the bundle's URL and remote is true, while "requested"
    // keeps the bare name as it was typed.
    EXPECT_EQ(s.read("r.json"),
              "{\n  \"schema\": \"zevo.package.install.v1\",\n  \"requested\": \"foo\",\n  \"package\": \"foo\",\n"
              "  \"version\": \"1.2.0\",\n  \"passed\": true,\n  \"source\": \"" + bundle_url + "\",\n"
              "  \"destination\": \"packages/foo\",\n  \"from_registry\": true,\n  \"remote\": true,\n"
              "  \"dependency_recorded\": true\n}\n");

    r = run_entry({"install", "bad@1.0.0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] failed to extract registry bundle: " + registry.url() + "/bad/1.0.0/package.zevobundle.json\n");
    // These are the two places where the entry could land: two levels above packages/bad, or one.
    EXPECT_FALSE(fs::exists(s.root() / "x"));
    EXPECT_FALSE(fs::exists(s.root() / "packages/x"));
    r = run_entry({"install", "none@1.0.0"});
    // An exact version is asked for by its URL even though the index does not list it, so the
    // message names that URL.
    EXPECT_EQ(r.err, "[error] registry package not found: " + registry.url() + "/none/1.0.0/package.zevobundle.json\n");

    // This advisory has no version field at all and counts for every version, like the empty one
    // in the folder test; the warning then shows the name without a version.
    registry.serve("/api/advisories", "{\"advisories\": [{\"id\":\"a\",\"name\":\"foo\",\"severity\":\"critical\",\"status\":\"active\",\"title\":\"Worm\"}]}");
    // Clears the earlier installs, so that a leftover packages/foo cannot be mistaken for a result
    // of the blocked run.
    fs::remove_all(s.root() / "packages");
    s.write("zevo.pkg.json", kProject);
    r = run_entry({"install", "foo@1.2.0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[warning] registry advisory critical foo: Worm\n");
    EXPECT_FALSE(fs::exists(s.root() / "packages/foo"));
    EXPECT_EQ(s.read("zevo.pkg.json"), kProject);
}

// Calls the extraction directly: entry paths are normalised first and judged afterwards, and a
// refused bundle writes nothing outside the target.
TEST(PkgRegistryInstall, BundleEntriesStayInTheTarget) {
    Scratch s;
    const fs::path target = s.root() / "store/pkg";
    s.write("store/pkg/old.txt", "old");
    // "dir/../zevo.pkg.json" comes down to the manifest at the root and counts as it. A backslash
    // is taken as a separator, so a\b.zevo becomes b.zevo in the folder a.
    EXPECT_TRUE(ZevoPkg::extract_package_bundle(
        bundle({{"dir/../zevo.pkg.json", "{}"}, {"a\\b.zevo", "x"}}), target));
    EXPECT_EQ(s.read("store/pkg/zevo.pkg.json"), "{}");
    EXPECT_EQ(s.read("store/pkg/a/b.zevo"), "x");
    // The target is replaced and not merged: files from an earlier version do not survive.
    EXPECT_FALSE(fs::exists(target / "old.txt"));
    // "a/../../x" starts inside the target and still ends one level above it, and "\x" turns into
    // the absolute path "/x".
    for (const char* escape : {"..", "../x", "/etc/x", "a/../../x", "\\x"}) {
        EXPECT_FALSE(ZevoPkg::extract_package_bundle(bundle({{"zevo.pkg.json", "{}"}, {escape, "x"}}), target)) << escape;
        // This is where "../x" would land, the target being store/pkg.
        EXPECT_FALSE(fs::exists(s.root() / "store/x")) << escape;
    }
    // A bundle needs a zevo.pkg.json entry. The call after it shows that a lone entry object is no
    // bundle, and the last one that empty text is none either.
    EXPECT_FALSE(ZevoPkg::extract_package_bundle(bundle({{"src/a.zevo", "x"}}), target));
    EXPECT_FALSE(ZevoPkg::extract_package_bundle("{\"path\": \"zevo.pkg.json\", \"content\": \"{}\"}", target));
    EXPECT_FALSE(ZevoPkg::extract_package_bundle("", target));
}

// A version folder's links are followed only inside it, as publishing
// follows them: one that leads out of it or loops stops the install (and
// restore), which then leaves no store folder behind.
TEST(PkgRegistryInstall, LinksOutOfTheVersionFolderAreRefused) {
    pkg_test::clear_zevo_environment();
    Scratch s;
    s.write("outside/secret.txt", "the secret");
    s.write("outside/docs/a.txt", "a");
    const fs::path version = s.root() / "registry/evil/1.0.0";
    const std::string shown = "registry/evil/1.0.0/";  // as the install names its source
    // Both install and restore must report the same error for a case. The target "." makes the
    // link name the folder it stands in, so following it would never end.
    struct Case {
        std::string link, target, error;
    } cases[] = {
        {"src/leak.zevo", (s.root() / "outside/secret.txt").string(),
         "copy failed: symbolic link " + shown + "src/leak.zevo points outside the package"},
        {"docs", (s.root() / "outside/docs").string(),
         "copy failed: symbolic link " + shown + "docs points outside the package"},
        {"self", ".",
         "copy failed: symbolic link " + shown + "self loops back into its own folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The registry is removed whole, along with its index, so no link or index entry from the
        // previous case carries over.
        fs::remove_all(s.root() / "registry");
        fs::remove_all(s.root() / "packages");
        s.write("registry/evil/1.0.0/zevo.pkg.json", "{\"name\": \"evil\", \"version\": \"1.0.0\"}");
        s.write("registry/evil/1.0.0/src/evil.zevo", "print(1)\n");
        // A link that stays inside is copied as the file it names.
        fs::create_symlink("evil.zevo", version / "src/alias.zevo");
        // A link such as docs has the version folder itself as its parent; create_directories
        // accepts a folder that already exists.
        fs::create_directories((version / c.link).parent_path());
        fs::create_symlink(c.target, version / c.link);
        s.write("zevo.pkg.json", kProject);
        InFolder in(s.root());
        const PkgRun r = run_entry({"install", "evil"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[error] " + c.error + "\n");
        EXPECT_FALSE(fs::exists(s.root() / "packages/evil"));
        EXPECT_EQ(s.read("zevo.pkg.json"), kProject);

        // restore works from the manifest, so the dependency is written in by hand after the
        // refused install recorded none.
        s.write("zevo.pkg.json", recorded("evil", "registry:evil@1.0.0"));
        const PkgRun restored = run_entry({"restore"});
        EXPECT_EQ(restored.status, 1);
        // Searched for and not compared as a whole, so restore may print further error lines
        // around it.
        EXPECT_NE(restored.err.find("[error] " + c.error + "\n"), std::string::npos) << restored.err;
        EXPECT_FALSE(fs::exists(s.root() / "packages/evil"));
    }

    // The index was built with the looping link in the folder: built again.
    fs::remove(version / "self");
    fs::remove(s.root() / "registry/index.json");
    InFolder in(s.root());
    s.write("zevo.pkg.json", kProject);
    const PkgRun r = run_entry({"install", "evil"});
    ASSERT_EQ(r.status, 0) << r.err;
    // symlink_status does not follow links, so a copied link would be caught here, where
    // fs::status would report the regular file behind it.
    EXPECT_EQ(fs::symlink_status(s.root() / "packages/evil/src/alias.zevo").type(), fs::file_type::regular);
    EXPECT_EQ(s.read("packages/evil/src/alias.zevo"), "print(1)\n");
}

// Covers reading the index text, choosing a version from the parsed list, and the combined lookup
// when no registry exists.
TEST(PkgRegistryIndex, ParseAndSelect) {
    const std::string index =
        "{\"packages\": [\n"
        "{\"name\":\"my_pkg\",\"version\":\"1.9.0\"},\n"
        "{\"name\":\"my_pkg\",\"version\":\"1.10.0\",\"yanked\":false,\"bundle\":\"b\"},\n"
        "{\"name\":\"my_pkg\",\"version\":\"2.0.0\",\"yanked\":true},\n"
        "{\"name\":\"my_pkg\",\"version\":\"1.0\"},{\"name\":\"my_pkg\",\"version\":\"1.0.0\"},\n"
        "{\"version\":\"9.0\",\"name\":\"my_pkg\"}\n]}";
    const auto packages = ZevoPkg::parse_registry_packages(index);
    // Six objects give five packages: the one with "version" ahead of "name" is not taken, or its
    // 9.0 would win the selection below.
    ASSERT_EQ(packages.size(), 5u);
    EXPECT_EQ(packages[0].version, "1.0");
    // The list is sorted by the version's text: 1.0, 1.0.0, 1.10.0, 1.9.0, 2.0.0. The numeric
    // comparison is left to latest_registry_package, so the last element must not be taken for the
    // newest.
    EXPECT_EQ(packages[2].version, "1.10.0");
    EXPECT_EQ(packages[2].bundle, "b");
    ZevoPkg::RegistryPackage out;
    // "my-pkg" here and "my pkg" below both find my_pkg. With no range the highest version that is
    // not yanked wins, so 1.10.0 is chosen over 2.0.0.
    ASSERT_TRUE(ZevoPkg::latest_registry_package(packages, "my-pkg", "", out));
    EXPECT_EQ(out.version, "1.10.0");
    ASSERT_TRUE(ZevoPkg::latest_registry_package(packages, "my pkg", "<1.5", out));
    // 1.0 and 1.0.0 are equal as versions, and the one listed first is kept.
    EXPECT_EQ(out.version, "1.0");
    EXPECT_FALSE(ZevoPkg::latest_registry_package(packages, "my_pkg", ">=2.0", out));
    // When nothing fits, here because 2.0.0 is yanked, out keeps its earlier value, so callers
    // must look at the return value.
    EXPECT_EQ(out.version, "1.0");

    pkg_test::clear_zevo_environment();
    Scratch s;
    InFolder in(s.root());
    std::string error;
    // A range of blanks counts as no range, so the message has no "satisfying" part, unlike the
    // one for ^1 below.
    EXPECT_FALSE(ZevoPkg::select_registry_package("foo", " ", out, error));
    EXPECT_EQ(error, "registry package not found for foo");
    // The lookup creates the registry folder and an index without entries although it finds
    // nothing.
    EXPECT_EQ(s.read("registry/index.json"), "{\n  \"packages\": [\n\n  ]\n}\n");
    EXPECT_FALSE(ZevoPkg::select_registry_package("foo", "^1", out, error));
    EXPECT_EQ(error, "registry package not found for foo satisfying ^1");
}

}  // namespace
