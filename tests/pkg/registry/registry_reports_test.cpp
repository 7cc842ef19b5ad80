// Abuse report records: the reader's quirks and order, and the append to a
// local reports.json in the shapes such files take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "registry/registry_reports.h"

namespace {

using namespace pkg_test;
using ZevoPkg::RegistryReport;

// Each entry in the text triggers one reading rule, and every record is flattened to
// id|name|status|reporter|reason so that a single comparison covers both the fields and the order.
TEST(PkgReports, ReaderKeepsTheStoredQuirks) {
    const std::string text =
        "{\"reports\": [\n"
        "  {\"id\": \"a\\\"b\", \"name\": \"demo\", \"reason\": \"cut \\\" here\", \"status\": \"open\"},\n"
        "  {\"id\": \"src\", \"reporter\": \"\", \"source\": \"web\", \"status\": \"x\"},\n"
        "  {\"id\": \"src2\", \"source\": \"web\", \"status\": \"x\"},\n"
        "  {\"id\": \"bare\"},\n"
        "  {\"id\": \"odd\", \"status\": \"escalated\", \"reason\": \"{braces} stay\"},\n"
        "  {\"id\": \"nested\", \"meta\": {\"x\": \"y\"}},\n"
        "  {\"name\": \"no id\"}\n"
        "]}";
    std::vector<std::string> seen;
    for (const RegistryReport& r : ZevoPkg::parse_registry_reports(text))
        seen.push_back(r.id + "|" + r.name + "|" + r.status + "|" + r.reporter + "|" + r.reason);
    // The escaped quote is decoded in the id, but the reason stops there and keeps its backslash.
    // A missing status becomes open. A missing reporter is taken from source, while an empty one
    // stays empty. The entry with a nested object and the one without an id yield no record.
    EXPECT_EQ(seen, (std::vector<std::string>{"odd||escalated||{braces} stay", "a\"b|demo|open||cut \\",
                                              "bare||open||", "src||x||", "src2||x|web|"}));
    // Text that holds no records gives an empty list, not a failure.
    EXPECT_TRUE(ZevoPkg::parse_registry_reports("not json").empty());
}

TEST(PkgReports, ReaderOrder) {
    const std::string text =
        "[{\"id\":\"r\",\"status\":\"reviewing\",\"createdAt\":\"2026-03-01T00:00:00Z\"},"
        "{\"id\":\"n\",\"status\":\"open\"},"
        "{\"id\":\"e\",\"status\":\"open\",\"createdAt\":\"2026-01-01T00:00:00Z\"},"
        "{\"id\":\"l\",\"status\":\"open\",\"createdAt\":\"2026-01-02T00:00:00Z\"},"
        "{\"id\":\"b\",\"status\":\"open\",\"createdAt\":\"2026-01-02T00:00:00Z\"},"
        "{\"id\":\"a\",\"status\":\"actioned\"}]";
    std::vector<std::string> ids;
    for (const RegistryReport& r : ZevoPkg::parse_registry_reports(text)) ids.push_back(r.id);
    // Records sort by status as text, then by createdAt with the latest first, then by id. Among
    // the open ones, b and l share a date and fall back to their ids, e is a day older, and n has
    // no date and so comes last.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "l", "e", "n", "r"}));
}

// Spells out one stored record with the writer's field order and indent, without a trailing comma
// or newline. The reason is pasted in as it is, so it must already be escaped for JSON.
std::string entry(const std::string& id, const std::string& reason) {
    return "    {\"id\":\"" + id + "\",\"name\":\"demo\",\"version\":\"1.0.0\",\"reason\":\"" + reason +
           "\",\"reporter\":\"local-cli\",\"status\":\"open\"}";
}

TEST(PkgReports, LocalAppend) {
    Scratch s;
    InFolder in(s.root());
    clear_zevo_environment();
    EnvVar registry("ZEVO_REGISTRY", "deep/reg");
    // Quotes and braces together check that the text is escaped on writing and that braces inside
    // a string do not disturb the search for the end of the list.
    const std::string reason = "spam {package} \"x\"";
    const std::string stored = "spam {package} \\\"x\\\"";
    // No file, an empty file and an object without a reports list all end as the same fresh
    // document. An empty list takes the entry without a comma; a filled one gets a comma on its
    // own line ahead of it.
    struct Case {
        std::string before;  // "-" for no file
        std::string want_head, want_tail;  // around the new entry
    } cases[] = {
        {"-", "{\n  \"reports\": [\n", "\n  ]\n}\n"},
        {"", "{\n  \"reports\": [\n", "\n  ]\n}\n"},
        {"{\"other\": [1]}", "{\n  \"reports\": [\n", "\n  ]\n}\n"},
        {"{\"reports\": []}", "{\"reports\": [\n", "\n  ]}"},
        {"{\n  \"reports\": [\n" + entry("0000000000000001", "old") + "\n  ]\n}\n",
         "{\n  \"reports\": [\n" + entry("0000000000000001", "old") + "\n  ,\n", "\n  ]\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Each case starts without the folder, so in the case with no file the append has to
        // create deep/reg itself.
        std::filesystem::remove_all(s.root() / "deep");
        if (c.before != "-") s.write("deep/reg/reports.json", c.before);
        std::string id, error;
        std::filesystem::path file;
        ASSERT_TRUE(ZevoPkg::append_local_registry_report("demo", "1.0.0", reason, id, file, error)) << error;
        EXPECT_EQ(file, std::filesystem::path("deep/reg/reports.json"));
        EXPECT_EQ(id.size(), 16u);
        // The id differs from call to call, so the expected text is built from the one handed
        // back. Text before and after the new entry must match exactly.
        EXPECT_EQ(s.read("deep/reg/reports.json"), c.want_head + entry(id, stored) + c.want_tail);
        const auto back = ZevoPkg::parse_registry_reports(s.read("deep/reg/reports.json"));
        // Only the last case starts with a record, whose reason is "old", so it alone reads back
        // two.
        EXPECT_EQ(back.size(), c.before.find("old") == std::string::npos ? 1u : 2u);
    }

    // Equal reports get different ids; the second lands after the first.
    std::string first, second, error;
    std::filesystem::path file;
    ASSERT_TRUE(ZevoPkg::append_local_registry_report("demo", "1.0.0", "same reason", second, file, error));
    ASSERT_TRUE(ZevoPkg::append_local_registry_report("demo", "1.0.0", "same reason", first, file, error));
    // Name, version and reason are the same in both calls, so an id cannot depend on these alone.
    EXPECT_NE(first, second);

    // The list is opened but never closed. Such a file is refused and left byte for byte as it
    // was, instead of being replaced like one that has no reports list.
    const std::string broken = "{\"reports\": [{\"id\": \"x\"}";
    s.write("deep/reg/reports.json", broken);
    std::string id;
    EXPECT_FALSE(ZevoPkg::append_local_registry_report("demo", "", "a reason", id, file, error));
    EXPECT_EQ(error, "invalid reports.json");
    EXPECT_EQ(s.read("deep/reg/reports.json"), broken);

    // A registry folder that cannot be made is a failed write, not a throw.
    s.write("plain", "a file");
    // The parent "plain" is a regular file, so no folder can be made below it; the error names the
    // full target path.
    EnvVar blocked("ZEVO_REGISTRY", "plain/reg");
    EXPECT_FALSE(ZevoPkg::append_local_registry_report("demo", "", "a reason", id, file, error));
    EXPECT_EQ(error, "failed to write plain/reg/reports.json");
}

}  // namespace
