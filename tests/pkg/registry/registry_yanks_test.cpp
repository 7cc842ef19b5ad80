// Yank records: the reader finds every record the writer writes, whatever
// its reason holds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "registry/registry_yanks.h"

namespace {

// The map iterates in key order, so rows come out sorted whatever the order in the text. Key and
// fields are both printed, which exposes a record stored under a key that does not fit its name
// and version.
std::vector<std::string> listed(const std::map<std::string, ZevoPkg::RegistryYankRecord>& yanks) {
    std::vector<std::string> rows;
    for (const auto& [key, r] : yanks) rows.push_back(key + " " + r.name + "|" + r.version + "|" + r.reason + "|" + r.by + "|" + r.at);
    return rows;
}

TEST(PkgRegistryYanks, ReaderTable) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"empty file", "", {}},
        {"no entries", "{\n  \"yanked\": {  }\n}\n", {}},
        {"plain", "{\"yanked\":{\"foo@1.0.0\":{\"reason\":\"bad\",\"by\":\"local-admin\",\"at\":\"2025\"}}}",
         {"foo@1.0.0 foo|1.0.0|bad|local-admin|2025"}},
        {"body names another version", "{\"yanked\":{\"foo@1.0.0\":{\"name\":\"my-foo\",\"version\":\"2.0.0\"}}}",
         {"my_foo@2.0.0 my_foo|2.0.0|||"}},
        {"braces in the reason", "{\"yanked\":{\"foo@1.0.0\":{\"reason\":\"x {y} }{\",\"at\":\"t\"},\"bar@2\":{}}}",
         {"bar@2 bar|2|||", "foo@1.0.0 foo|1.0.0|x {y} }{||t"}},
        {"keys without @, latest, empty parts",
         "{\"yanked\":{\"foo\":{},\"foo@latest\":{},\"@1.0\":{},\"foo@\":{},\"a-b@1\":{\"reason\":\"r\"}}}",
         {"a_b@1 a_b|1|r||"}},
        {"a later record wins", "{\"x@1\":{\"reason\":\"first\"},\"x@1\":{\"reason\":\"second\"}}",
         {"x@1 x|1|second||"}},
        {"nested objects are no records", "{\"x@1\":{\"meta\":{\"reason\":\"no\"}}}", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(listed(ZevoPkg::parse_registry_yanks(c.text)), c.rows) << c.label;
}

TEST(PkgRegistryYanks, WrittenRecordsReadBack) {
    std::map<std::string, ZevoPkg::RegistryYankRecord> yanks;
    EXPECT_EQ(ZevoPkg::registry_yanks_text(yanks), "{\n  \"yanked\": {  }\n}\n");
    // These reasons cover quotes and backslashes, unbalanced braces, control characters and no
    // text at all.
    const std::vector<std::string> reasons = {"say \"no\" \\ again", "braces {like} }these{", "tab\tline\nend", ""};
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        ZevoPkg::RegistryYankRecord r{"pkg", "1.0." + std::to_string(i), reasons[i], "local-admin",
                                      "2026-01-01T00:00:00Z"};
        // The key must have the same form the reader builds, or the comparison of both maps below
        // fails.
        yanks[ZevoPkg::registry_yank_key(r.name, r.version)] = r;
    }
    const std::string text = ZevoPkg::registry_yanks_text(yanks);
    const std::string first =
        "{\n  \"yanked\": {\n    \"pkg@1.0.0\": {\"name\":\"pkg\",\"version\":\"1.0.0\",\"reason\":\"say \\\"no\\\" "
        "\\\\ again\",\"by\":\"local-admin\",\"at\":\"2026-01-01T00:00:00Z\"},\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    // The last ten characters show that the final record has no comma after it.
    EXPECT_EQ(text.substr(text.size() - 10), "Z\"}\n  }\n}\n");
    const auto back = ZevoPkg::parse_registry_yanks(text);
    EXPECT_EQ(listed(back), listed(yanks));
    // Writing what was read gives the same bytes, so rewriting the file repeatedly does not alter
    // older records.
    EXPECT_EQ(ZevoPkg::registry_yanks_text(back), text);
}

}  // namespace
