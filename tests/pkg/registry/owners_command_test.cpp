// zevopkg owners over a local registry folder and over the loopback
// registry.
#include <string>
#include <vector>

#include "curl_environment.h"
#include "registry/registry_owners.h"

namespace {

using namespace pkg_test;

TEST(PkgOwners, ParseRegistryOwners) {
    // Covers names that need rewriting, a repeated name, entries with a missing or empty owner,
    // and an owner one level deeper than usual.
    const std::string text =
        "{\"packages\": {\n"
        "  \"left-pad\": {\"owner\": \"ann\", \"createdAt\": \"2025-01-01T00:00:00Z\", \"extra\": 1},\n"
        "  \"dup\": {\"owner\": \"first\", \"updatedAt\": \"old\"},\n"
        "  \"no owner\": {\"createdAt\": \"2025\"},\n"
        "  \"empty\": {\"owner\": \"\"},\n"
        "  \"dup\": {\"owner\": \"second\"},\n"
        "  \"odd key\": {\"owner\": \"kim\", \"updatedAt\": \"2025-02-02T00:00:00Z\"},\n"
        "  \"nested\": {\"meta\": {\"owner\": \"inner\"}}\n"
        "}}\n";
    const auto owners = ZevoPkg::parse_registry_owners(text);
    std::vector<std::string> seen;
    for (const auto& [name, r] : owners) seen.push_back(name + "=" + r.owner + "|" + r.createdAt + "|" + r.updatedAt);
    // Names come out sorted, with "-" and blanks turned into "_". The later "dup" replaces the
    // whole record, so the earlier updatedAt "old" is gone as well. Entries without an owner are
    // dropped, and for the nested one the object that directly holds the owner gives the name:
    // "meta", not "nested".
    EXPECT_EQ(seen, (std::vector<std::string>{"dup=second||", "left_pad=ann|2025-01-01T00:00:00Z|",
                                              "meta=inner||", "odd_key=kim||2025-02-02T00:00:00Z"}));
    EXPECT_TRUE(ZevoPkg::parse_registry_owners("").empty());
    // The outer member while it is empty is no package.
    EXPECT_TRUE(ZevoPkg::parse_registry_owners("{\"packages\":{}}").empty());
}

// Shared by the local and the HTTP test. The names are out of order to show the sorting, and the
// second "web-kit" has no updatedAt, so a merge with the first would show as a leftover date.
const char* kOwnersFile =
    "{\"packages\": {\n"
    "  \"zeta\": {\"owner\": \"zoe\"},\n"
    "  \"web-kit\": {\"owner\": \"ann\", \"createdAt\": \"2025-01-01T00:00:00Z\", \"updatedAt\": \"2025-03-01T09:05:00Z\"},\n"
    "  \"web-kit\": {\"owner\": \"bob\", \"createdAt\": \"2025-01-01T00:00:00Z\"}\n"
    "}}\n";

TEST(PkgOwners, LocalRegistry) {
    Scratch s;
    s.write("reg/owners.json", kOwnersFile);
    // Makes a registry folder without an owners.json, which must list as "none" with status 0 and
    // not as an error.
    s.write("bare/.keep", "");
    InFolder in(s.root());
    clear_zevo_environment();
    const std::string listing =
        "Registry owners\n  web_kit  owner=bob createdAt=2025-01-01T00:00:00Z\n  zeta  owner=zoe\n";
    // A query is rewritten like the names in the file, so "web kit" finds web_kit, but it must
    // then match in full and in case: "zet" and "ZETA" find nothing. "-h" gives the usage even
    // beside a name, and --json may stand before the name. The text form leaves out missing dates,
    // while JSON keeps them as empty strings.
    struct Case {
        const char* registry;
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {"reg", {"owners"}, 0, listing, ""},
        {"reg", {"owners", "web kit"}, 0, "Registry owners\n  web_kit  owner=bob createdAt=2025-01-01T00:00:00Z\n", ""},
        {"reg", {"owners", "", "-zeta"}, 0, "Registry owners\n  none\n", ""},
        {"reg", {"owners", "ZETA"}, 0, "Registry owners\n  none\n", ""},
        {"reg", {"owners", "zet"}, 0, "Registry owners\n  none\n", ""},
        {"bare", {"owners"}, 0, "Registry owners\n  none\n", ""},
        {"reg", {"owners", "a", "b"}, 1, "", "[error] owners accepts at most one package name plus --json\n"},
        {"reg", {"owners", "a", "-h"}, 0, "Usage: zevopkg owners [name] [--json]\n", ""},
        {"bare", {"owners", "--json"}, 0,
         "{\n  \"schema\": \"zevo.registry.owners.v1\",\n  \"source\": \"local\",\n  \"query\": \"\",\n"
         "  \"count\": 0,\n  \"owners\": [\n  ]\n}\n",
         ""},
        {"reg", {"owners", "--json", "zeta"}, 0,
         "{\n  \"schema\": \"zevo.registry.owners.v1\",\n  \"source\": \"local\",\n  \"query\": \"zeta\",\n"
         "  \"count\": 1,\n  \"owners\": [\n    {\n      \"name\": \"zeta\",\n      \"owner\": \"zoe\",\n"
         "      \"created_at\": \"\",\n      \"updated_at\": \"\"\n    }\n  ]\n}\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.registry);
        // Set anew for each row and gone at its end. The value is relative, so it depends on the
        // InFolder above.
        EnvVar registry("ZEVO_REGISTRY", c.registry);
        const PkgRun r = run_entry(c.words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // Without ZEVO_REGISTRY the folder is ./registry.
    s.write("registry/owners.json", kOwnersFile);
    // The rows' ZEVO_REGISTRY has gone out of scope by now, so the default folder applies.
    EXPECT_EQ(run_zevopkg(s.root(), {"owners"}).out, listing);
}

TEST(PkgOwners, HttpRegistry) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    registry.serve("/api/owners", kOwnersFile);
    // The slash at the end of the URL must not double up: the recorded target below is
    // "/api/owners". The token is set on purpose, to show that this request goes out without an
    // Authorization header.
    const std::vector<std::string> with_token = {"ZEVO_REGISTRY_URL=" + registry.url() + "/", "ZEVO_REGISTRY_TOKEN=t0k3n",
                                                 "HOME=" + s.root().string()};
    PkgRun r = run_zevopkg(s.root(), {"owners", "--json"}, with_token);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n  \"schema\": \"zevo.registry.owners.v1\",\n  \"source\": \"http\",\n  \"query\": \"\",\n"
              "  \"count\": 2,\n  \"owners\": [\n"
              "    {\n      \"name\": \"web_kit\",\n      \"owner\": \"bob\",\n"
              "      \"created_at\": \"2025-01-01T00:00:00Z\",\n      \"updated_at\": \"\"\n    },\n"
              "    {\n      \"name\": \"zeta\",\n      \"owner\": \"zoe\",\n"
              "      \"created_at\": \"\",\n      \"updated_at\": \"\"\n    }\n  ]\n}\n");
    const std::vector<FakeRequest> seen = registry.recorded();
    // Asserts exactly one request, and stops the test before seen[0] is read from an empty list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/owners");
    EXPECT_FALSE(seen[0].has_header("Authorization"));

    // No fallback to the folder: an empty answer or no server is an error.
    s.write("registry/owners.json", kOwnersFile);
    registry.serve("/api/owners", "");
    InFolder in(s.root());
    // The first URL reaches a server that answers with an empty body, the second reaches none;
    // both must give the same message, naming the full address that was asked.
    for (const std::string& url : {registry.url(), unreachable_registry_url()}) {
        EnvVar base("ZEVO_REGISTRY_URL", url);
        r = run_entry({"owners"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "[error] HTTP registry owners not reachable at " + url + "/api/owners\n");
    }
}

}  // namespace
