// Dependency resolution and the resolve command: the greedy queue, the three
// sources, the combined constraints and the reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/dependency_graph.h"
#include "dependency_fixtures.h"
#include "pkg_test_support.h"
#include "support/fake_registry.h"

namespace {

using namespace pkg_test;
namespace fs = std::filesystem;
using ZevoPkg::DependencyGraph;
using ZevoPkg::resolve_dependency_graph;

using Errors = std::vector<std::string>;

// Each demand on c counts: ^1.0 alone admits 1.6.0, <1.5 rules that out, and 1.4.0 beats 1.2.0.
// The report therefore holds one c entry, at 1.4.0, with a and b both listed as requirers in the
// order the project names them.
TEST(PkgResolve, ConjunctionOfDemandsChoosesOnce) {
    clear_zevo_environment();
    Scratch s;
    write_diamond(s, "^1.0");
    // No command below is given a project path, so the working folder decides which manifest is
    // read. It is also why registry sources come out relative, as registry/a/1.0.0.
    InFolder in(s.root() / "app");
    const std::string root = (s.root() / "app").generic_string();

    PkgRun r = run_entry({"resolve"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "Dependency resolution\nroot: app@0.1.0\n"
              "a  1.0.0  registry/a/1.0.0 (registry)\n  required by app@0.1.0: ^1.0\n"
              "b  1.0.0  registry/b/1.0.0 (registry)\n  required by app@0.1.0: ^1.0\n"
              "c  1.4.0  registry/c/1.4.0 (registry)\n  required by a@1.0.0: ^1.0\n  required by b@1.0.0: <1.5\n");

    r = run_entry({"resolve", "--json"});
    EXPECT_EQ(r.status, 0);
    // Builds one entry of the packages array, byte for byte. Source, installed, from_registry and
    // from_file are fixed to the values of a local registry package, so the helper does not fit an
    // installed or file: dependency.
    auto package = [&](const std::string& name, const std::string& version, const std::string& constraint,
                       const std::string& requirements) {
        return "    {\n      \"name\": \"" + name + "\",\n      \"version\": \"" + version +
               "\",\n      \"resolved\": true,\n      \"constraint\": \"" + constraint +
               "\",\n      \"source\": \"registry/" + name + "/" + version +
               " (registry)\",\n      \"installed\": false,\n      \"from_registry\": true,\n"
               "      \"from_file\": false,\n      \"requirements\": [\n" + requirements + "\n      ]\n    }";
    };
    // One requirement line serves both a and b, since app demands ^1.0 of each. Its base is the
    // project's absolute path, while the two demands on c are based on the relative registry
    // folders of a and b.
    const std::string by_root = "        {\"required_by\":\"app@0.1.0\",\"spec\":\"^1.0\",\"base\":\"" + root + "\"}";
    // The constraint of c is its demands joined by a blank in order of arrival: ^1.0 from a, then
    // <1.5 from b, giving "^1.0 <1.5".
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.resolve.v1\",\n  \"ok\": true,\n"
                     "  \"root\": {\"name\":\"app\",\"version\":\"0.1.0\",\"path\":\"" + root + "\"},\n"
                     "  \"packages\": [\n" +
                         package("a", "1.0.0", "^1.0", by_root) + ",\n" + package("b", "1.0.0", "^1.0", by_root) +
                         ",\n" +
                         package("c", "1.4.0", "^1.0 <1.5",
                                 "        {\"required_by\":\"a@1.0.0\",\"spec\":\"^1.0\",\"base\":\"registry/a/1.0.0\"},\n"
                                 "        {\"required_by\":\"b@1.0.0\",\"spec\":\"<1.5\",\"base\":\"registry/b/1.0.0\"}") +
                         "\n  ],\n  \"errors\": []\n}\n");
}

// Takes one folder through three states: a manifest without dependencies, a manifest without name
// and version, and no manifest. The first two succeed, the last exits with 1. In the first, my-app
// is reported as my_app, and the empty version leaves the label without an @ part.
TEST(PkgResolve, EmptyAndMissingProjects) {
    clear_zevo_environment();
    Scratch s;
    s.write("app/zevo.pkg.json", manifest("my-app", ""));
    InFolder in(s.root() / "app");
    const std::string root = (s.root() / "app").generic_string();
    PkgRun r = run_entry({"resolve"});
    EXPECT_EQ(r.status, 0);
    // An empty "version" field is kept as it is written.
    EXPECT_EQ(r.out, "Dependency resolution\nroot: my_app\nNo dependencies\n");
    // With both fields absent rather than empty, defaults step in: version 0.1.0 and the name app,
    // which is also the folder's name.
    s.write("app/zevo.pkg.json", "{\"dependencies\": {}}");
    r = run_entry({"resolve", "--json"});
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.resolve.v1\",\n  \"ok\": true,\n"
                     "  \"root\": {\"name\":\"app\",\"version\":\"0.1.0\",\"path\":\"" + root + "\"},\n"
                     "  \"packages\": [],\n  \"errors\": []\n}\n");

    // In text mode the reason goes to standard output behind [resolve], and a general failure line
    // goes to standard error.
    fs::remove(s.root() / "app/zevo.pkg.json");
    r = run_entry({"resolve"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[resolve] zevo.pkg.json not found: " + root + "/zevo.pkg.json\n");
    EXPECT_EQ(r.err, "[error] dependency resolution failed\n");
    // In JSON mode standard error stays empty and the reason moves into the errors array. The
    // output is still a complete document with the default root, so a consumer can parse it
    // despite status 1.
    r = run_entry({"resolve", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.resolve.v1\",\n  \"ok\": false,\n"
                     "  \"root\": {\"name\":\"app\",\"version\":\"0.1.0\",\"path\":\"" + root + "\"},\n"
                     "  \"packages\": [],\n  \"errors\": [\n    \"zevo.pkg.json not found: " + root +
                         "/zevo.pkg.json\"\n  ]\n}\n");
}

TEST(PkgResolve, UnmeetableDemandFailsEveryCommand) {
    clear_zevo_environment();
    Scratch s;
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"x", "^9"}}));
    publish(s, "x", "1.0.0");
    InFolder in(s.root() / "app");
    // The message is made of the package, its combined constraint, the list of requirers with
    // their specs, and the reason in brackets. Here x exists, but 1.0.0 does not meet ^9, so the
    // reason speaks of the package and not of the index.
    const std::string error =
        "x cannot be resolved for ^9 required by app@0.1.0 -> ^9 (registry package not found for x satisfying ^9)";

    // The resolve command prints its report even on failure, with x marked <unresolved>, and puts
    // the error lines after it.
    PkgRun r = run_entry({"resolve"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Dependency resolution\nroot: app@0.1.0\nx  <unresolved>\n  required by app@0.1.0: ^9\n[resolve] " +
                         error + "\n");
    EXPECT_EQ(r.err, "[error] dependency resolution failed\n");

    r = run_entry({"resolve", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("  \"ok\": false,\n"), std::string::npos);
    // An unresolved package keeps its constraint, while its source is an empty string and not a
    // missing field.
    EXPECT_NE(r.out.find("      \"resolved\": false,\n      \"constraint\": \"^9\",\n      \"source\": \"\",\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("  \"errors\": [\n    \"" + error + "\"\n  ]\n}\n"), std::string::npos);

    // Recognisable content placed before the lock command runs, so that the check after the loop
    // shows a failed resolution leaves an existing lock file untouched.
    s.write("app/zevo.lock.json", "old");
    // These commands stop at the error lines and print no partial result of their own. That
    // includes deps --json, which answers with the same plain text instead of a JSON document.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"tree"}, {"deps", "--json"}, {"why", "x"}, {"lock"}}) {
        r = run_entry(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "[resolve] " + error + "\n") << args[0];
        EXPECT_EQ(r.err, "[error] dependency resolution failed\n") << args[0];
    }
    EXPECT_EQ(s.read("app/zevo.lock.json"), "old");

    // Without a registry at all the reason says where to find one.
    fs::remove_all(s.root() / "app/registry");
    ::setenv("ZEVO_REGISTRY_URL", "http://127.0.0.1:1/\"", 1);  // a URL curl is never given
    // The graph is held by value, so the variable can be unset before the check, and a failing
    // check cannot leave it set for later tests.
    const DependencyGraph graph = resolve_dependency_graph(fs::current_path(), false);
    ::unsetenv("ZEVO_REGISTRY_URL");
    EXPECT_EQ(graph.errors, Errors{"x cannot be resolved for ^9 required by app@0.1.0 -> ^9 (registry index not "
                                   "found; set ZEVO_REGISTRY or ZEVO_REGISTRY_URL)"});
}

// Every file: demand of a package must name one folder; such a package is
// never taken from the store or the registry.
TEST(PkgResolve, FileSources) {
    clear_zevo_environment();
    Scratch s;
    // Both folders declare util 1.0.0, so a conflict between them can come from their paths alone,
    // not from a different name or version.
    s.write("util/zevo.pkg.json", manifest("util", "1.0.0"));
    s.write("other/zevo.pkg.json", manifest("util", "1.0.0"));
    // A single source file has no manifest to give a version. It counts as 0.1.0, which is why the
    // last case fails ^1.0.
    s.write("util.zevo", "print(1)\n");
    // This installed copy and the published one below are decoys: both would meet a plain demand
    // for util, yet no case may end up with them, not even the one whose folder is missing.
    s.write("app/packages/util/zevo.pkg.json", manifest("util", "1.0.0"));
    publish(s, "util", "1.0.0");
    // Brings in a version demand on util from another package. With util 1.0.0 in the folder, ^2.0
    // must fail.
    publish(s, "needs_util", "1.0.0", {{"util", "^2.0"}});
    const std::string top = s.root().generic_string();
    // Paths are compared after they are joined and tidied: ./../util equals ../util, but ../util/
    // keeps its final slash and counts as a second source. Blanks around the spec are dropped
    // before the path is used.
    struct Case {
        // A list of pairs keeps duplicates, which a map would merge. Several cases name util twice
        // in one manifest and rely on both demands reaching the resolver.
        Deps deps;
        std::string source;  // after the last demand: a failed choice keeps the earlier one
        Errors errors;
    } cases[] = {
        {{{"util", "file:../util"}, {"util", "file:./../util"}}, top + "/util (file)", {}},
        {{{"util", "file:" + top + "/util"}}, top + "/util (file)", {}},
        {{{"util", " file:../util.zevo "}}, top + "/util.zevo (file)", {}},
        {{{"util", "file:../util"}, {"util", "file:../util/"}},
         top + "/util (file)",
         {"util has conflicting file sources: " + top + "/util and " + top + "/util/"}},
        {{{"util", "file:../util"}, {"util", "file:../other"}},
         top + "/util (file)",
         {"util has conflicting file sources: " + top + "/util and " + top + "/other"}},
        {{{"util", "file:../missing"}, {"other", "file:../other"}}, "", {"util file dependency not found: " + top + "/missing"}},
        // The folder's version must meet what other packages demand.
        {{{"util", "file:../util"}, {"needs_util", "*"}},
         top + "/util (file)",
         {"util@1.0.0 from " + top + "/util does not satisfy ^2.0"}},
        {{{"util", "file:../util.zevo"}, {"util", "^1.0"}},
         top + "/util.zevo (file)",
         {"util@0.1.0 from " + top + "/util.zevo does not satisfy ^1.0"}},
    };
    InFolder in(s.root() / "app");
    for (const Case& c : cases) {
        s.write("app/zevo.pkg.json", manifest("app", "0.1.0", c.deps));
        const DependencyGraph graph = resolve_dependency_graph(fs::current_path(), false);
        const std::string what = c.deps[0].second + " " + (c.deps.size() > 1 ? c.deps[1].second : "");
        EXPECT_EQ(graph.errors, c.errors) << what;
        // The entry must exist even when its folder was not found, and the calls to at() below
        // would throw without it.
        ASSERT_EQ(graph.packages.count("util"), 1u) << what;
        const ZevoPkg::ResolvedDependency& util = graph.packages.at("util");
        EXPECT_EQ(util.source, c.source) << what;
        // A missing folder leaves the source empty and from_file false. A conflict or a version
        // mismatch keeps both as the first demand set them.
        EXPECT_EQ(util.from_file, !c.source.empty()) << what;
        EXPECT_FALSE(util.installed || util.from_registry) << what;
    }
}

// A published package may not name local folders: its manifest would make
// this machine read, and later copy, whatever folder it names. Folders and
// the store may.
TEST(PkgResolve, FileDemandsFromRegistryPackagesAreRefused) {
    clear_zevo_environment();
    Scratch s;
    const std::string top = s.root().generic_string();
    // The folder really exists, so the errors expected below come from the refusal and not from a
    // failed lookup.
    s.write("secret/zevo.pkg.json", manifest("secret", "1.0.0"));
    s.write("leaf/zevo.pkg.json", manifest("leaf", "2.0.0"));
    // A file: path counts from the folder of the manifest that names it. From mid, ../leaf is the
    // leaf folder beside it, and not one beside app.
    s.write("mid/zevo.pkg.json", manifest("mid", "1.0.0", {{"leaf", "file:../leaf"}}));
    // Three steps up from app/packages/st is the scratch folder, so this names the same leaf
    // folder. The package is known in the graph as leaf2, the demanded name, although the folder's
    // manifest says leaf.
    s.write("app/packages/st/zevo.pkg.json", manifest("st", "1.0.0", {{"leaf2", "file:../../../leaf"}}));
    // Covers an absolute path, a relative one with a leading blank, and an ordinary demand. The
    // blank must not hide the file: prefix from the check.
    publish(s, "evil", "1.0.0", {{"secret", "file:" + top + "/secret"}, {"near", " file:../secret"}, {"ok", "^1"}});
    publish(s, "ok", "1.0.0");
    s.write("app/zevo.pkg.json",
            manifest("app", "0.1.0", {{"evil", "^1.0"}, {"mid", "file:../mid"}, {"st", "*"}}));
    InFolder in(s.root() / "app");

    const DependencyGraph graph = resolve_dependency_graph(fs::current_path(), false);
    EXPECT_EQ(graph.errors, (Errors{"secret file dependency not allowed from registry package evil@1.0.0",
                                    "near file dependency not allowed from registry package evil@1.0.0"}));
    // A refused demand leaves no entry in the graph, unlike a missing folder, which leaves an
    // unresolved one.
    EXPECT_EQ(graph.packages.count("secret") + graph.packages.count("near"), 0u);
    // Refusing two demands of evil does not drop its third, so ok is still resolved.
    ASSERT_EQ(graph.packages.count("ok"), 1u);
    EXPECT_EQ(graph.packages.at("ok").version, "1.0.0");
    EXPECT_EQ(graph.packages.at("leaf").source, top + "/leaf (file)");
    // The store folder is held as the relative packages/st, so packages/st/../../../leaf shortens
    // to ../leaf. The leaf reached through mid is absolute because mid's path was joined to the
    // project's absolute folder.
    EXPECT_EQ(graph.packages.at("leaf2").source, "../leaf (file)");
    EXPECT_EQ(graph.packages.at("st").source, "packages/st (installed)");

    // Lock prints one [resolve] line per error, in the order of the demands in evil's manifest,
    // and writes no lock file.
    const PkgRun r = run_entry({"lock"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[resolve] secret file dependency not allowed from registry package evil@1.0.0\n"
                     "[resolve] near file dependency not allowed from registry package evil@1.0.0\n");
    EXPECT_FALSE(fs::exists("zevo.lock.json"));
}

// An installed version that meets the demand wins even over a newer published one: 1.0.0 is kept
// for ^1.0 although 1.4.0 is available. For ^1.2 it no longer fits, and the highest published
// match is taken. A store folder without a manifest counts as 0.0.0, which meets * but not ^1.
TEST(PkgResolve, StoreBeforeRegistry) {
    clear_zevo_environment();
    Scratch s;
    publish(s, "c", "1.2.0");
    publish(s, "c", "1.4.0");
    struct Case {
        std::string installed;  // the store's manifest; "-" none, "" no folder
        std::string spec, version, source;
    } cases[] = {
        {manifest("c", "1.0.0"), "^1.0", "1.0.0", "packages/c (installed)"},
        {manifest("c", "1.0.0"), "registry:c@^1.0", "1.0.0", "packages/c (installed)"},
        {manifest("c", "1.0.0"), "^1.2", "1.4.0", "registry/c/1.4.0 (registry)"},
        {"-", "*", "0.0.0", "packages/c (installed)"},
        {"-", "^1", "1.4.0", "registry/c/1.4.0 (registry)"},
        {"", "latest", "1.4.0", "registry/c/1.4.0 (registry)"},
    };
    InFolder in(s.root() / "app");
    for (const Case& c : cases) {
        // Clears the previous case's store, which would otherwise be found first. The path is
        // relative to app, whereas s.write counts from the scratch folder, so app/packages/c below
        // is the same place.
        fs::remove_all("packages");
        if (!c.installed.empty()) fs::create_directories("packages/c");
        if (c.installed != "-" && !c.installed.empty()) s.write("app/packages/c/zevo.pkg.json", c.installed);
        s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"c", c.spec}}));
        const DependencyGraph graph = resolve_dependency_graph(fs::current_path(), false);
        EXPECT_TRUE(graph.ok()) << c.spec;
        const ZevoPkg::ResolvedDependency& e = graph.packages.at("c");
        EXPECT_EQ(e.version, c.version) << c.spec;
        EXPECT_EQ(e.source, c.source) << c.spec;
        EXPECT_EQ(e.installed, c.source.find("(installed)") != std::string::npos) << c.spec;
        // No case here uses a file: demand, so a package that is not installed must come from the
        // registry.
        EXPECT_EQ(e.from_registry, !e.installed) << c.spec;
    }
}

// A later, stricter demand chooses again and expands the new version; what
// the replaced version demanded stays in the graph but on no route.
TEST(PkgResolve, LaterDemandsChooseAgain) {
    clear_zevo_environment();
    Scratch s;
    // The order matters. c is chosen for ^1.0 first, giving 1.6.0 and its demand for d. Then a
    // brings <1.5, c falls back to 1.4.0, and that version demands e.
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"c", "^1.0"}, {"a", "1.0.0"}}));
    publish(s, "a", "1.0.0", {{"c", "<1.5"}});
    publish(s, "c", "1.4.0", {{"e", "*"}});
    publish(s, "c", "1.6.0", {{"d", "*"}});
    publish(s, "d", "1.0.0");
    publish(s, "e", "1.0.0");
    // Published now but not demanded until the second manifest, where >=9 is more than c offers.
    publish(s, "b", "1.0.0", {{"c", ">=9"}});
    InFolder in(s.root() / "app");

    DependencyGraph graph = resolve_dependency_graph(fs::current_path(), false);
    EXPECT_TRUE(graph.ok());
    EXPECT_EQ(graph.packages.at("c").version, "1.4.0");
    // Both demands are kept on the entry after the second choice, so a third would be checked
    // against the two of them as well.
    EXPECT_EQ(graph.packages.at("c").requirements.size(), 2u);
    // d was demanded by the replaced 1.6.0 alone, yet its entry remains and is resolved.
    EXPECT_TRUE(graph.packages.at("d").resolved());
    EXPECT_TRUE(graph.packages.at("e").resolved());
    // The why command follows routes from the root through the versions finally chosen. c 1.4.0
    // does not demand d, so no route reaches it, and the answer is status 1 on standard output.
    PkgRun r = run_entry({"why", "d"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Dependency reason\nroot: app@0.1.0\nd is not in the resolved dependency graph\n");

    // A demand nothing meets leaves the earlier choice in place.
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"c", "^1.0"}, {"a", "1.0.0"}, {"b", "*"}}));
    graph = resolve_dependency_graph(fs::current_path(), false);
    // The message names each demand on c, not just the one that broke the choice, in order of
    // arrival: app, then a, then b.
    EXPECT_EQ(graph.errors, Errors{"c cannot be resolved for ^1.0 <1.5 >=9 required by app@0.1.0 -> ^1.0; a@1.0.0 -> "
                                   "<1.5; b@1.0.0 -> >=9 (registry package not found for c satisfying ^1.0 <1.5 >=9)"});
    EXPECT_EQ(graph.packages.at("c").version, "1.4.0");
}

TEST(PkgResolve, FromTheLoopbackRegistry) {
    clear_zevo_environment();
    use_loopback_without_proxy();
    FakeRegistry registry;
    // The index supplies names and versions, while the dependencies come from the manifest inside
    // each package's bundle.
    registry.serve("/index.json",
                   "{\"packages\": [{\"name\":\"a\",\"version\":\"1.0.0\"},{\"name\":\"c\",\"version\":\"1.1.0\"},"
                   "{\"name\":\"evil\",\"version\":\"2.0.0\"}]}");
    // The manifest is stored here as ./zevo.pkg.json and after another file. It must still be
    // found, since c enters the graph through it alone.
    registry.serve("/a/1.0.0/package.zevobundle.json",
                   bundle({{"src/a.zevo", "x"}, {"./zevo.pkg.json", manifest("a", "1.0.0", {{"c", "^1"}})}}));
    registry.serve("/c/1.1.0/package.zevobundle.json", bundle({{"zevo.pkg.json", manifest("c", "1.1.0")}}));
    registry.serve("/evil/2.0.0/package.zevobundle.json",
                   bundle({{"zevo.pkg.json", manifest("evil", "2.0.0", {{"loot", "file:/etc"}})}}));
    Scratch s;
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"a", "^1.0"}}));
    InFolder in(s.root() / "app");
    // The trailing slash must not be doubled: the sources expected below join the plain base and
    // the package path with a single slash.
    EnvVar url("ZEVO_REGISTRY_URL", registry.url() + "/");
    const std::string base = registry.url();

    DependencyGraph graph = resolve_dependency_graph(fs::current_path(), false);
    EXPECT_TRUE(graph.ok());
    const ZevoPkg::ResolvedDependency& c = graph.packages.at("c");
    EXPECT_EQ(graph.packages.at("a").source, base + "/a/1.0.0/package.zevobundle.json (http registry)");
    EXPECT_EQ(c.source, base + "/c/1.1.0/package.zevobundle.json (http registry)");
    // A package known from its bundle alone has no local folder.
    EXPECT_TRUE(c.path.empty());
    // Without a folder of its own, a package's demands are based on the project.
    EXPECT_EQ(c.requirements.at(0).base, fs::current_path());
    // Over HTTP the index is fetched for every choice.
    EXPECT_EQ(registry.requests(), (std::vector<std::string>{"/index.json", "/a/1.0.0/package.zevobundle.json",
                                                             "/index.json", "/c/1.1.0/package.zevobundle.json"}));

    // The indentation shows the depth, and spec is the demand of the parent: ^1.0 from app for a,
    // ^1 from a for c.
    PkgRun r = run_entry({"tree"});
    EXPECT_EQ(r.out, "Dependency tree\napp@0.1.0\n  - a@1.0.0  spec=^1.0  source=" + base +
                         "/a/1.0.0/package.zevobundle.json (http registry)\n    - c@1.1.0  spec=^1  source=" + base +
                         "/c/1.1.0/package.zevobundle.json (http registry)\n");

    // The refusal of file: demands holds for a bundle fetched over HTTP just as for a local
    // registry folder, with the same message.
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"evil", "*"}}));
    graph = resolve_dependency_graph(fs::current_path(), false);
    EXPECT_EQ(graph.errors, Errors{"loot file dependency not allowed from registry package evil@2.0.0"});
}

}  // namespace
