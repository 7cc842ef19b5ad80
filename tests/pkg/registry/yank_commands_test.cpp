// zevopkg yank, unyank and yanks on a local registry folder and over HTTP:
// argument checks, yanks.json and the index after each step, selection, and
// the request an HTTP registry receives.
#include <string>
#include <vector>

#include "curl_environment.h"
#include "registry/registry_index.h"

namespace {

using namespace pkg_test;

// The file as it stands after the last unyank: it is rewritten with an empty map, not removed. The
// two spaces between the inner braces are part of the exact text compared.
const std::string kEmptyYanks = "{\n  \"yanked\": {  }\n}\n";

// A local registry with demo 1.0.0 and 1.1.0 and my_pkg 2.0.0 published.
class YankTest : public ::testing::Test {
protected:
    // The version folders are written by hand and no index.json is made. The first successful yank
    // has to produce the index, which lets the argument test use its absence as proof that nothing
    // was written.
    void SetUp() override {
        clear_zevo_environment();
        for (const auto& [name, version] : std::vector<std::pair<std::string, std::string>>{
                 {"demo", "1.0.0"}, {"demo", "1.1.0"}, {"my_pkg", "2.0.0"}}) {
            const std::string dir = "registry/" + name + "/" + version + "/";
            s_.write(dir + "zevo.pkg.json", "{\"name\":\"" + name + "\",\"version\":\"" + version + "\"}");
            // A bundle with no content is enough, as these tests select and list versions but
            // install none.
            s_.write(dir + "package.zevobundle.json", "{}");
        }
    }
    // The index entry of name@version, from its opening brace to its end.
    std::string index_entry(const std::string& name, const std::string& version) const {
        // Relies on how the index is written: name and version come first in an entry, and each
        // entry ends its line. Without a further line break the rest of the text is returned, and
        // an unlisted version gives an empty string.
        const std::string index = s_.read("registry/index.json");
        const std::size_t at = index.find("{\"name\":\"" + name + "\",\"version\":\"" + version + "\"");
        return at == std::string::npos ? "" : index.substr(at, index.find('\n', at) - at);
    }
    Scratch s_;
    // Must come after s_, whose root it needs when it is built. Being destroyed first, it also
    // lets go of the folder before the scratch folder itself goes.
    InFolder in_{s_.root()};
};

TEST_F(YankTest, ArgumentsAreCheckedBeforeAnythingChanges) {
    const std::string not_concrete = "[error] yank requires a concrete name@version\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"yank"}, 1, "", "[error] yank requires name@version\n"},
        {{"unyank", "--json"}, 1, "", "[error] unyank requires name@version\n"},
        {{"yank", "demo@1.0.0", "bad"}, 1, "", "[error] yank reason must be at least 4 characters\n"},
        {{"yank", "demo@1.0.0", "  bad  "}, 1, "", "[error] yank reason must be at least 4 characters\n"},
        {{"yank", "demo", "broken build"}, 1, "", not_concrete},
        {{"yank", "demo@latest", "broken build"}, 1, "", not_concrete},
        {{"yank", "demo@^1.0", "broken", "build"}, 1, "", not_concrete},
        {{"yank", "demo@", "broken build"}, 1, "", not_concrete},
        {{"yank", "-x", "broken build"}, 1, "", not_concrete},
        {{"unyank", "demo@~1.0"}, 1, "", "[error] unyank requires a concrete name@version\n"},
        {{"yank", "demo@9.9.9", "broken build"}, 1, "", "[error] package version not found: demo@9.9.9\n"},
        {{"yank", "demo@1.0.0", "--help"}, 0, "Usage: zevopkg yank <name@version> <reason> [--json]\n", ""},
        {{"unyank", "-h"}, 0, "Usage: zevopkg unyank <name@version> [reason] [--json]\n", ""},
        {{"yanks", "a", "b"}, 1, "", "[error] yanks accepts at most one package name plus --json\n"},
        {{"yanks", "--help"}, 0, "Usage: zevopkg yanks [name] [--json]\n", ""},
    };
    // The reason is measured after trimming, so "  bad  " counts as three characters. A missing
    // version, an empty one, latest and the ranges ^1.0 and ~1.0 all fail as not concrete, while
    // 9.9.9 is concrete and fails only because no such version exists. A lone --json is not taken
    // for a name, and a help flag wins even beside a valid name@version.
    for (const Case& c : cases) {
        const PkgRun r = run_entry(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }
    // The cases share one registry folder, so a single look at the end shows that none of them
    // wrote either file.
    EXPECT_FALSE(fs::exists(s_.root() / "registry/yanks.json"));
    EXPECT_FALSE(fs::exists(s_.root() / "registry/index.json"));
}

TEST_F(YankTest, LocalRoundTrip) {
    // No yanks.json exists yet, and the listing treats that as an empty list, not as an error.
    PkgRun r = run_entry({"yanks"});
    EXPECT_EQ(r.out, "Yanked packages\n  none\n");

    // The reason may be spread over several words, which are joined with single spaces: here
    // "broken build".
    r = run_entry({"yank", "demo@1.1.0", "broken", "build"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] yanked demo@1.1.0\n");
    ZevoPkg::RegistryPackage chosen;
    std::string error;
    // An empty version asks for the best one available. With 1.1.0 yanked the choice falls back to
    // 1.0.0.
    ASSERT_TRUE(ZevoPkg::select_registry_package("demo", "", chosen, error)) << error;
    EXPECT_EQ(chosen.version, "1.0.0");
    const std::string entry = index_entry("demo", "1.1.0");
    // The match stops after "20", the start of the year, so the test does not depend on the time
    // of the run.
    EXPECT_NE(entry.find(",\"yanked\":true,\"yankReason\":\"broken build\",\"yankedAt\":\"20"), std::string::npos) << entry;

    // Reasons with braces: the earlier yank is still found when the file is
    // rewritten, in yanks.json and in the index.
    ASSERT_EQ(run_entry({"yank", "demo@1.1.0", "bad } brace {"}).status, 0);
    r = run_entry({"yank", "my-pkg@2.0.0", "{still", "broken}", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The search text is 7 characters long, so the time starts right behind it. A time such as
    // 2026-02-03T04:05:06Z has 20 characters. The value is kept because the file and the listing
    // must show the same one.
    const std::string at = r.out.substr(r.out.find("\"at\": \"") + 7, 20);
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.registry.yank.v1\",\n  \"ok\": true,\n  \"source\": \"local\",\n"
                     "  \"name\": \"my_pkg\",\n  \"version\": \"2.0.0\",\n  \"yanked\": true,\n"
                     "  \"reason\": \"{still broken}\",\n  \"by\": \"local-admin\",\n  \"at\": \"" + at + "\"\n}\n");
    EXPECT_EQ(at.size(), 20u);
    EXPECT_EQ(at.back(), 'Z');
    const std::string yanks = s_.read("registry/yanks.json");
    EXPECT_NE(yanks.find("    \"demo@1.1.0\": {\"name\":\"demo\",\"version\":\"1.1.0\",\"reason\":\"bad } brace {\","
                         "\"by\":\"local-admin\",\"at\":\""),
              std::string::npos)
        << yanks;
    // The record is followed directly by a line break and no comma, which places my_pkg last in
    // the map.
    EXPECT_NE(yanks.find("    \"my_pkg@2.0.0\": {\"name\":\"my_pkg\",\"version\":\"2.0.0\",\"reason\":\"{still broken}\","
                         "\"by\":\"local-admin\",\"at\":\"" + at + "\"}\n"),
              std::string::npos)
        << yanks;
    // An unpaired brace inside a reason must not be taken for the end of an entry when the index
    // is rewritten, or the text behind it would be lost.
    EXPECT_NE(index_entry("demo", "1.1.0").find("\"yankReason\":\"bad } brace {\""), std::string::npos);
    EXPECT_NE(index_entry("my_pkg", "2.0.0").find("\"yankReason\":\"{still broken}\""), std::string::npos);
    EXPECT_EQ(index_entry("demo", "1.0.0").find("yanked"), std::string::npos);

    // The query goes through the same change of hyphen to underscore as a package name, so my-pkg
    // finds my_pkg.
    r = run_entry({"yanks", "my-pkg"});
    EXPECT_EQ(r.out, "Yanked packages\n  my_pkg@2.0.0 by local-admin at " + at + "  {still broken}\n");
    // Letter case is kept, so DEMO does not find demo. A query without a match is still a success
    // with an empty list.
    r = run_entry({"yanks", "DEMO"});
    EXPECT_EQ(r.out, "Yanked packages\n  none\n");
    // The flag may come before the name, and the query is repeated in the output as it was typed.
    r = run_entry({"yanks", "--json", "DEMO"});
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.registry.yanks.v1\",\n  \"source\": \"local\",\n  \"query\": \"DEMO\",\n"
                     "  \"count\": 0,\n  \"yanks\": [\n  ]\n}\n");
    r = run_entry({"yanks", "--json"});
    EXPECT_NE(r.out.find("  \"count\": 2,\n  \"yanks\": [\n    {\n      \"name\": \"demo\",\n      \"version\": \"1.1.0\",\n"
                         "      \"reason\": \"bad } brace {\",\n      \"by\": \"local-admin\",\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n    },\n    {\n      \"name\": \"my_pkg\",\n"), std::string::npos) << r.out;

    // Unyanking what is not yanked is no error; the last unyank empties the map.
    r = run_entry({"unyank", "demo@1.0.0"});
    EXPECT_EQ(r.out, "[OK] unyanked demo@1.0.0\n");
    ASSERT_EQ(run_entry({"unyank", "demo@1.1.0", "fixed"}).status, 0);
    // A space in the name works like the hyphen earlier: "my pkg" is my_pkg.
    r = run_entry({"unyank", "my pkg@2.0.0", "--json"});
    // After an unyank the reason, author and time are empty strings, but the fields stay, so both
    // commands print the same set of keys.
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.registry.yank.v1\",\n  \"ok\": true,\n  \"source\": \"local\",\n"
                     "  \"name\": \"my_pkg\",\n  \"version\": \"2.0.0\",\n  \"yanked\": false,\n"
                     "  \"reason\": \"\",\n  \"by\": \"\",\n  \"at\": \"\"\n}\n");
    EXPECT_EQ(s_.read("registry/yanks.json"), kEmptyYanks);
    // The index is rewritten along with yanks.json. Had its yank fields stayed behind, the
    // selection below would not return to 1.1.0.
    EXPECT_EQ(s_.read("registry/index.json").find("yanked"), std::string::npos);
    ASSERT_TRUE(ZevoPkg::select_registry_package("demo", "", chosen, error)) << error;
    EXPECT_EQ(chosen.version, "1.1.0");
}

TEST_F(YankTest, HttpRegistry) {
    CurlEnvironment env(s_.root());
    FakeRegistry registry;
    // The trailing slash must be dropped before the path is added; the recorded target below is
    // /api/yank with a single slash.
    EnvVar url("ZEVO_REGISTRY_URL", registry.url() + "/");
    EnvVar token("ZEVO_REGISTRY_TOKEN", "adm1n");
    // The answer differs from the request on purpose. The reason "as stored" and the author root
    // in the output can only come from the server.
    registry.route("POST", "/api/yank", 200, "{\"yanked\":true,\"reason\":\"as stored\",\"by\":\"root\",\"at\":\"2026-02-03T04:05:06Z\"}");
    PkgRun r = run_entry({"yank", "demo@1.0.0", "broken", "build", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.registry.yank.v1\",\n  \"ok\": true,\n  \"source\": \"http\",\n"
                     "  \"name\": \"demo\",\n  \"version\": \"1.0.0\",\n  \"yanked\": true,\n"
                     "  \"reason\": \"as stored\",\n  \"by\": \"root\",\n  \"at\": \"2026-02-03T04:05:06Z\"\n}\n");
    std::vector<FakeRequest> seen = registry.recorded();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/yank");
    // The words of the reason are joined before sending, and the body ends with a line break.
    EXPECT_EQ(seen[0].body, "{\"name\":\"demo\",\"version\":\"1.0.0\",\"reason\":\"broken build\",\"yanked\":true}\n");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer adm1n");
    // With a registry URL set, the yank belongs to the server alone, and the local folder stays
    // untouched.
    EXPECT_FALSE(fs::exists(s_.root() / "registry/yanks.json"));

    // An answer without "yanked": the command's own state and reason.
    registry.route("POST", "/api/yank", 200, "{}");
    r = run_entry({"yank", "demo@1.0.0", "broken build"});
    EXPECT_EQ(r.out, "[OK] yanked demo@1.0.0\n");
    // Both commands post to the same address; only the yanked field tells them apart. Without a
    // reason, unyank sends an empty string and does not leave the field out.
    r = run_entry({"unyank", "demo@1.0.0"});
    EXPECT_EQ(r.out, "[OK] unyanked demo@1.0.0\n");
    EXPECT_EQ(registry.recorded().back().body, "{\"name\":\"demo\",\"version\":\"1.0.0\",\"reason\":\"\",\"yanked\":false}\n");

    registry.route("POST", "/api/yank", 403, "no");
    // A refused request makes the command fail, and the message names the address along with the
    // variable that holds the token.
    r = run_entry({"unyank", "demo@1.0.0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] HTTP registry unyank failed at " + registry.url() +
                         "/api/yank; set ZEVO_REGISTRY_TOKEN to an admin token\n");

    // The listing is fetched without a token.
    r = run_entry({"yanks"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] HTTP registry yanks not reachable at " + registry.url() + "/api/yanks\n");
    // The record has no "at" field, and its reason contains an escaped tab, for the two output
    // forms below.
    registry.serve("/api/yanks", "{\"yanked\":{\"demo@1.0.0\":{\"reason\":\"tab\\there\",\"by\":\"root\"}}}");
    // JSON output keeps the tab as an escape and gives the missing time as an empty string.
    r = run_entry({"yanks", "--json"});
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.registry.yanks.v1\",\n  \"source\": \"http\",\n  \"query\": \"\",\n"
                     "  \"count\": 1,\n  \"yanks\": [\n    {\n      \"name\": \"demo\",\n      \"version\": \"1.0.0\",\n"
                     "      \"reason\": \"tab\\there\",\n      \"by\": \"root\",\n      \"at\": \"\"\n    }\n  ]\n}\n");
    r = run_entry({"yanks"});
    // Plain text turns the tab into a space, which keeps the record on one line, and leaves out
    // the word "at" when there is no time.
    EXPECT_EQ(r.out, "Yanked packages\n  demo@1.0.0 by root  tab here\n");
    // ZEVO_REGISTRY_TOKEN is still set at this point, so the missing header shows that the listing
    // does not send it.
    EXPECT_FALSE(registry.recorded().back().has_header("Authorization"));
}

}  // namespace
