// zevopkg search: its words, matching over index names and the built-in
// catalogue, and both output forms. Query words are chosen so they meet no
// catalogue text by accident.
#include <string>
#include <vector>

#include "curl_environment.h"

namespace {

using namespace pkg_test;

const std::string kUsage = "Usage: zevopkg search [query] [--json]\n";
// One message covers unknown options and surplus words alike, with status 1 and nothing on
// standard output.
const std::string kRefused = "[error] search accepts one optional query and optional --json\n";

// A local registry index whose records sort as the index reader returns them.
const std::string kIndex =
    "{\n  \"packages\": [\n"
    "    {\"name\":\"alpha\",\"version\":\"1.0.0\",\"bundle\":\"alpha/1.0.0/b.json\",\"hash\":\"0123456789abcdef\",\"owner\":\"ann\"},\n"
    "    {\"name\":\"alpha\",\"version\":\"2.0.0\",\"bundle\":\"alpha/2.0.0/b.json\",\"hash\":\"abc\",\"yanked\":true,"
    "\"yankReason\":\"broken {build}\"},\n"
    "    {\"name\":\"Beta_Kit\",\"version\":\"0.1\",\"bundle\":\"\",\"hash\":\"\"},\n"
    "    {\"name\":\"gamma\",\"version\":\"3.0\",\"bundle\":\"alpha-copy\",\"hash\":\"alphaalpha\",\"owner\":\"alpha\"}\n"
    "  ]\n}\n";

// Gives each test a fresh scratch folder with the index above and runs it from inside that folder.
// Tests that need other packages overwrite the index file.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A registry chosen through the environment would take the place of the local index
        // written next.
        clear_zevo_environment();
        s_.write("registry/index.json", kIndex);
    }
    Scratch s_;
    // Declared after s_ because it is built from its root; members are destroyed in reverse order,
    // so this one also goes first.
    InFolder in_{s_.root()};
};

TEST_F(SearchTest, WordsAndMissingIndex) {
    // The words are read from left to right: -x before --help is refused, but --help before -x
    // wins. An empty word fills the place of the query, so "" and alpha are already two. Here
    // --json takes no file name, which makes out.json a second query. A search without a hit is no
    // error and returns status 0.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"search", "a", "b"}, 1, "", kRefused},
        {{"search", "-x"}, 1, "", kRefused},
        {{"search", "", "alpha"}, 1, "", kRefused},
        {{"search", "alpha", "--json", "out.json"}, 1, "", kRefused},
        {{"search", "-x", "--help"}, 1, "", kRefused},
        {{"search", "alpha", "--help", "-x"}, 0, kUsage, ""},
        {{"search", "-h"}, 0, kUsage, ""},
        {{"search", "zzqx"}, 0, "No registry packages matched 'zzqx'\n", ""},
    };
    for (const Case& c : cases) {
        const PkgRun r = run_entry(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }
    // An empty local index, and an HTTP registry that does not answer.
    s_.write("registry/index.json", "");
    // An index file without any content is reported like a missing one.
    PkgRun r = run_entry({"search"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] registry index not found; set ZEVO_REGISTRY or ZEVO_REGISTRY_URL\n");
    // An index with an empty package list is valid. The message then names no query, since an
    // empty query counts as none.
    s_.write("registry/index.json", "{\n  \"packages\": [\n\n  ]\n}\n");
    r = run_entry({"search", ""});
    EXPECT_EQ(r.out, "No registry packages matched\n");
    CurlEnvironment env(s_.root());
    // The URL takes precedence over the local index, which is still readable here. A registry that
    // does not answer gives the same error as a missing index, with no return to the local file.
    EnvVar url("ZEVO_REGISTRY_URL", unreachable_registry_url());
    r = run_entry({"search", "alpha"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] registry index not found; set ZEVO_REGISTRY or ZEVO_REGISTRY_URL\n");
}

// The text form cuts the hash to 12 characters, so 0123456789abcdef shows as 0123456789ab, and
// leaves out an empty owner or hash. The yank reason of alpha 2.0.0 holds braces inside a string,
// which must not cost the record; the reason itself is not printed.
TEST_F(SearchTest, PackagesByNameOnly) {
    // In index order: by name as bytes, so capitals first.
    const std::string all =
        "Beta_Kit@0.1\n"
        "alpha@1.0.0 owner=ann hash=0123456789ab\n"
        "alpha@2.0.0 [yanked] hash=abc\n"
        "gamma@3.0 owner=alpha hash=alphaalpha\n";
    // Matching ignores case and accepts a part of the name, so beta_k finds Beta_Kit, and both
    // versions of alpha are listed separately.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"search"}, all},
        {{"search", ""}, all},
        // gamma's owner, hash and bundle hold the word, its name does not.
        {{"search", "ALPHA"}, "alpha@1.0.0 owner=ann hash=0123456789ab\nalpha@2.0.0 [yanked] hash=abc\n"},
        {{"search", "beta_k"}, "Beta_Kit@0.1\n"},
    };
    for (const Case& c : cases) {
        const PkgRun r = run_entry(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.size();
    }
    // Without a query the index is listed in full but the built-in catalogue adds nothing, hence
    // stdlib_count 0. JSON gives the hash uncut and writes empty fields instead of omitting them.
    const PkgRun j = run_entry({"search", "--json"});
    EXPECT_EQ(j.out,
              "{\n  \"schema\": \"zevo.registry.search.v1\",\n  \"query\": \"\",\n  \"count\": 4,\n"
              "  \"stdlib_count\": 0,\n  \"packages\": [\n"
              "    {\n      \"name\": \"Beta_Kit\",\n      \"version\": \"0.1\",\n      \"owner\": \"\",\n"
              "      \"yanked\": false,\n      \"hash\": \"\",\n      \"bundle\": \"\"\n    },\n"
              "    {\n      \"name\": \"alpha\",\n      \"version\": \"1.0.0\",\n      \"owner\": \"ann\",\n"
              "      \"yanked\": false,\n      \"hash\": \"0123456789abcdef\",\n      \"bundle\": \"alpha/1.0.0/b.json\"\n    },\n"
              "    {\n      \"name\": \"alpha\",\n      \"version\": \"2.0.0\",\n      \"owner\": \"\",\n"
              "      \"yanked\": true,\n      \"hash\": \"abc\",\n      \"bundle\": \"alpha/2.0.0/b.json\"\n    },\n"
              "    {\n      \"name\": \"gamma\",\n      \"version\": \"3.0\",\n      \"owner\": \"alpha\",\n"
              "      \"yanked\": false,\n      \"hash\": \"alphaalpha\",\n      \"bundle\": \"alpha-copy\"\n    }\n"
              "  ],\n  \"stdlib\": []\n}\n");
}

TEST_F(SearchTest, BuiltInModulesAndMembers) {
    // Capitals in the query must not matter, as the catalogue names are in lower case. No package
    // in the index has json in its name, so the output starts directly with the library heading.
    PkgRun r = run_entry({"search", "JSON"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Module by module in table order: crypto's and http's members before json.
    EXPECT_EQ(r.out.substr(0, r.out.find("  fs.read_json")),
              "Standard library\n  crypto.is_json  function  crypto.is_json(headers_or_value)  (builtin:crypto:33)\n");
    EXPECT_NE(r.out.find("  http.request_json  function  http.request_json(spec)  (builtin:http:7)\n"), std::string::npos)
        << r.out;
    // A module's own entry comes before its members and shows its source without a line number; a
    // member adds its line after another colon.
    EXPECT_NE(r.out.find("  http.is_json  function  http.is_json(headers_or_value)  (builtin:http:32)\n"
                         "  json  module  use json  (builtin:json)\n"
                         "  json.parse  function  json.parse(text)  (builtin:json:1)\n"),
              std::string::npos)
        << r.out;
    // The text of every entry is searched: module, name, signature, source.
    EXPECT_NE(r.out.find("  fs.write_json  function  fs.write_json(path, value)  (builtin:fs:4)\n"), std::string::npos);

    // One package and one member; the query as typed, both arrays.
    s_.write("registry/index.json", "{\"packages\":[{\"name\":\"symmetric_kit\",\"version\":\"1.0\"}]}");
    // Both halves match although the case differs, while the query field must repeat SymMetric
    // exactly as typed.
    r = run_entry({"search", "--json", "SymMetric"});
    // JSON keeps the line apart from the source, where the text form joins them as builtin:set:4.
    EXPECT_EQ(r.out,
              "{\n  \"schema\": \"zevo.registry.search.v1\",\n  \"query\": \"SymMetric\",\n  \"count\": 1,\n"
              "  \"stdlib_count\": 1,\n  \"packages\": [\n"
              "    {\n      \"name\": \"symmetric_kit\",\n      \"version\": \"1.0\",\n      \"owner\": \"\",\n"
              "      \"yanked\": false,\n      \"hash\": \"\",\n      \"bundle\": \"\"\n    }\n  ],\n"
              "  \"stdlib\": [\n"
              "    {\n      \"type\": \"function\",\n      \"module\": \"set\",\n      \"name\": \"set.symmetric_difference\",\n"
              "      \"signature\": \"set.symmetric_difference(left, right)\",\n      \"source\": \"builtin:set\",\n"
              "      \"line\": 4\n    }\n  ]\n}\n");
    // With hits in both halves the packages come first and a blank line separates them from the
    // library.
    r = run_entry({"search", "symmetric"});
    EXPECT_EQ(r.out,
              "symmetric_kit@1.0\n\nStandard library\n"
              "  set.symmetric_difference  function  set.symmetric_difference(left, right)  (builtin:set:4)\n");
    // The source is searched too: the tool module and its seven members.
    r = run_entry({"search", "BUILTIN:TOOL", "--json"});
    EXPECT_NE(r.out.find("  \"count\": 0,\n  \"stdlib_count\": 8,\n  \"packages\": [],\n"), std::string::npos) << r.out;
    // A module entry has no line: null in JSON.
    r = run_entry({"search", "tokenizer", "--json"});
    EXPECT_NE(r.out.find("      \"source\": \"builtin:tokenizer\",\n      \"line\": null\n    }"), std::string::npos) << r.out;
}

}  // namespace
