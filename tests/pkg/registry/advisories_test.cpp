// The advisory record: reading any registry text in its order, the stored
// file, the filter, severity scores, target texts and next actions.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "registry/advisories.h"

namespace {

using ZevoPkg::RegistryAdvisory;

// Joins the five fields into one flat JSON object without escaping them, so a value passed here
// must hold no quote, backslash or control character. The caller adds the commas and the enclosing
// array.
std::string object(const std::string& id, const std::string& name, const std::string& version,
                   const std::string& severity, const std::string& status) {
    return "{\"id\":\"" + id + "\",\"name\":\"" + name + "\",\"version\":\"" + version + "\",\"severity\":\"" +
           severity + "\",\"status\":\"" + status + "\"}";
}

// Fills a record directly, without the reader, for tests of functions that take one. The
// description, the URL, the creator and both time stamps keep their defaults.
RegistryAdvisory record(const char* id, const char* name, const char* version, const char* severity,
                        const char* status, const char* title = "") {
    RegistryAdvisory a;
    a.id = id;
    a.name = name;
    a.version = version;
    a.severity = severity;
    a.status = status;
    a.title = title;
    return a;
}

// Keeps the ids in list order, so a whole sort order is checked in one comparison and a failure
// prints both sequences.
std::vector<std::string> ids(const std::vector<RegistryAdvisory>& list) {
    std::vector<std::string> out;
    for (const RegistryAdvisory& a : list) out.push_back(a.id);
    return out;
}

TEST(PkgAdvisories, ReaderOrder) {
    // Status as bytes, then severity rank, name, version, id.
    const std::string text = "{\"advisories\": [\n" + object("r1", "a", "", "critical", "resolved") + ",\n" +
                             object("u", "a", "", "urgent", "active") + ",\n" +
                             object("d1", "a", "", "low", "dismissed") + ",\n" +
                             object("h", "a", "", "High", "active") + ",\n" +
                             object("c2", "b", "", "critical", "active") + ",\n" +
                             object("c1v", "a", "2.0", "CRITICAL", "active") + ",\n" +
                             object("c1", "a", "10.0", "critical", "active") + ",\n" +
                             object("c0b", "a", "", "critical", "active") + ",\n" +
                             object("c0a", "a", "", "critical", "active") + ",\n" +
                             object("m", "a", "", "moderate", "active") + ",\n" +
                             object("l", "a", "", "low", "active") + ",\n" +
                             object("cap", "a", "", "critical", "Active") + "\n]}";
    // "cap" leads because the byte 'A' sorts before 'a', so "Active" comes before "active".
    // Severity ignores case: "CRITICAL" ranks with "critical" and "High" above "moderate", while
    // the unknown "urgent" falls below "low". Versions compare as text, not as numbers: the empty
    // one comes first, then "10.0" (c1) before "2.0" (c1v). The id decides last, as between c0a
    // and c0b. Dismissed and resolved records follow whatever their severity, so the critical r1
    // ends the list.
    EXPECT_EQ(ids(ZevoPkg::parse_registry_advisories(text)),
              (std::vector<std::string>{"cap", "c0a", "c0b", "c1", "c1v", "c2", "h", "m", "l", "u", "d1", "r1"}));
}

TEST(PkgAdvisories, ReaderFindsEveryFlatObjectWithAnIdString) {
    // The object with id "outer" holds another object, so it is not flat and gives no record; its
    // inner object has no id. A missing id and the number 7 are skipped too, but an empty id
    // string counts. The braces and escaped quotes inside the title must not end the object early.
    const std::string text =
        "{\"meta\": {\"id\": \"outer\", \"inner\": {\"x\": 1}},\n"
        " \"advisories\": [\n"
        "  {\"name\": \"no-id\"},\n"
        "  {\"id\": 7, \"name\": \"number-id\"},\n"
        "  {\"id\": \"\", \"name\": \"empty-id\"},\n"
        "  {\"title\": \"a {brace} \\\"q\\\" \\\\ }\", \"id\": \"b\\u0041\",\n   \"name\" : \"demo\"},\n"
        "  {\"id\": \"only\"}\n"
        " ]}";
    const auto list = ZevoPkg::parse_registry_advisories(text);
    // All three have no status and no known severity: name order.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "only");
    // The joined text is empty only if all five fields are, which shows that keys absent from the
    // object read as empty strings.
    EXPECT_EQ(list[0].status + list[0].severity + list[0].name + list[0].created_at + list[0].updated_at, "");
    EXPECT_EQ(list[1].id, "bA");
    EXPECT_EQ(list[1].name, "demo");
    EXPECT_EQ(list[1].title, "a {brace} \"q\" \\ }");
    EXPECT_EQ(list[2].id, "");
    EXPECT_EQ(list[2].name, "empty-id");
    // The last text has an id but no closing brace: an unfinished object gives no record.
    for (const char* nothing : {"", "not json", "{\"advisories\": []}", "{\"id\": \"x\""})
        EXPECT_TRUE(ZevoPkg::parse_registry_advisories(nothing).empty()) << nothing;
}

TEST(PkgAdvisories, StoredFileFormatOrderAndRoundTrip) {
    pkg_test::Scratch s;
    // The values are given by position, so they depend on the order in which the record declares
    // its members; moving one there would silently shift the strings here.
    RegistryAdvisory a{"id1", "demo", "", "critical", "active", "Bad parser bug", "crashes", "",
                       "local-admin", "2026-01-02T03:04:05Z", "2026-01-02T03:04:05Z"};
    // The test does not create the folder "reg" first, so success also means that the writer makes
    // the parent folder.
    ASSERT_TRUE(ZevoPkg::write_registry_advisories(s.root() / "reg/advisories.json", {a}));
    EXPECT_EQ(s.read("reg/advisories.json"),
              "{\n  \"advisories\": [\n"
              "    {\"id\":\"id1\",\"name\":\"demo\",\"version\":\"\",\"severity\":\"critical\",\"status\":\"active\","
              "\"title\":\"Bad parser bug\",\"description\":\"crashes\",\"url\":\"\",\"createdBy\":\"local-admin\","
              "\"createdAt\":\"2026-01-02T03:04:05Z\",\"updatedAt\":\"2026-01-02T03:04:05Z\"}\n"
              "  ]\n}\n");

    // Writer order: name, version, status, id; free text with braces,
    // quotes, backslashes and control bytes comes back unchanged.
    std::vector<RegistryAdvisory> list;
    // The rows stand in the exact reverse of the expected file order. The pair w and v differs in
    // the id alone, and x differs from w in its status.
    for (const auto& [id, name, version, status] : std::vector<std::array<const char*, 4>>{
             {"z", "b", "", "active"}, {"y", "a", "1.0", "active"}, {"x", "a", "", "resolved"},
             {"w", "a", "", "active"}, {"v", "a", "", "active"}}) {
        RegistryAdvisory r;
        r.id = id;
        r.name = name;
        r.version = version;
        r.status = status;
        r.severity = "low";
        r.title = std::string("{t} \"") + id + "\" \\ }{";
        // The \x escape takes in all hex digits that follow it, so it stands at the end of the
        // literal.
        r.description = "line\nnext\ttab \x01";
        r.url = "https://x/{y}";
        list.push_back(r);
    }
    ASSERT_TRUE(ZevoPkg::write_registry_advisories(s.root() / "a.json", list));
    const std::string first = s.read("a.json");
    std::vector<std::string> written_order;
    // The search text is seven characters long, which puts the one-letter id at offset 7. Starting
    // again at "at + 1" moves past the current match; the titles hold braces but not this text, so
    // they add no false match.
    for (std::size_t at = first.find("{\"id\":\""); at != std::string::npos; at = first.find("{\"id\":\"", at + 1))
        written_order.push_back(first.substr(at + 7, 1));
    EXPECT_EQ(written_order, (std::vector<std::string>{"v", "w", "x", "y", "z"}));
    // The reader sorts by status first and returns v, w, y, z, x, while the file has v, w, x, y,
    // z.
    const auto back = ZevoPkg::parse_registry_advisories(first);
    ASSERT_EQ(back.size(), list.size());
    EXPECT_EQ(back[0].title, "{t} \"v\" \\ }{");
    EXPECT_EQ(back[0].description, "line\nnext\ttab \x01");
    // Since the list read back is in another order than the file, equal bytes show that the writer
    // sorts by itself and does not rely on its input.
    ASSERT_TRUE(ZevoPkg::write_registry_advisories(s.root() / "b.json", back));
    EXPECT_EQ(s.read("b.json"), first);
}

TEST(PkgAdvisories, Filter) {
    // An advisory without a version applies to any version asked for, here 9.9.
    const RegistryAdvisory any = record("1", "my_pkg", "", "High", "Active");
    const RegistryAdvisory pinned = record("2", "my_pkg", "1.2.0", "low", "resolved");
    const RegistryAdvisory loose = record("3", "my_pkg", "1.2", "low", "");
    // An empty filter text means no condition on that field. Hyphen, underscore and space are
    // equal in names but case counts, while severity and status ignore case. Versions match as
    // exact text, so 1.2 and 1.2.0 differ, and an empty stored status does not satisfy the filter
    // "active".
    struct Case {
        const RegistryAdvisory* advisory;
        const char *name, *version, *severity, *status;
        bool match;
    } cases[] = {
        {&any, "", "", "", "", true},
        {&any, "my-pkg", "", "", "", true},
        {&any, "my pkg", "9.9", "high", "active", true},
        {&any, "My_pkg", "", "", "", false},
        {&any, "other", "", "", "", false},
        {&any, "", "", "low", "", false},
        {&any, "", "", "", "resolved", false},
        {&pinned, "", "1.2.0", "", "", true},
        {&pinned, "", "1.2", "", "", false},
        {&pinned, "", "", "low", "resolved", true},
        {&loose, "", "1.2.0", "", "", false},
        {&loose, "", "", "", "active", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZevoPkg::advisory_matches_filter(*c.advisory, c.name, c.version, c.severity, c.status), c.match)
            << c.advisory->id << " " << c.name << "|" << c.version << "|" << c.severity << "|" << c.status;
}

TEST(PkgAdvisories, ScoresTargetsAndNextActions) {
    // "medium" scores 0 like any unknown word; the known word for that level is "moderate".
    for (const auto& [severity, score] : std::vector<std::pair<const char*, int>>{
             {"CRITICAL", 4}, {"high", 3}, {"Moderate", 2}, {"low", 1}, {"medium", 0}, {"", 0}})
        EXPECT_EQ(ZevoPkg::registry_advisory_severity_score(severity), score) << severity;

    struct Case {
        RegistryAdvisory advisory;
        bool has_action;
        std::string target, action;
    } cases[] = {
        {record("i1", "demo", "1.0.0", "Critical", "active"), true, "demo@1.0.0",
         "block installs/updates for demo@1.0.0; yank the affected version or publish a fixed release, then run "
         "zevopkg audit"},
        {record("i2", "demo", "", "high", ""), true, "demo",
         "prioritize a fixed release or upgrade for demo; run zevopkg update and zevopkg audit before shipping"},
        {record("i3", "", "2.0", "moderate", "ACTIVE"), true, "i3@2.0",
         "review the advisory for i3@2.0 and schedule an upgrade or patched release"},
        {record("i4", "demo", "", "low", "active"), true, "demo",
         "track the advisory for demo and confirm the risk is documented before release"},
        {record("i5", "demo", "", "urgent", "active"), true, "demo", "review active advisory i5 for demo"},
        {record("i6", "demo", "", "critical", "resolved"), false, "demo", ""},
        {record("i7", "demo", "", "critical", "dismissed"), false, "demo", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZevoPkg::registry_advisory_target_text(c.advisory), c.target) << c.advisory.id;
        // Starts empty for each case, so i6 and i7 also check that a false result leaves no text
        // behind.
        std::string action;
        EXPECT_EQ(ZevoPkg::registry_advisory_next_action(c.advisory, action), c.has_action) << c.advisory.id;
        EXPECT_EQ(action, c.action) << c.advisory.id;
    }
}

TEST(PkgAdvisories, LocalIdsAreSixteenHexDigitsAndDiffer) {
    RegistryAdvisory a = record("", "demo", "1.0.0", "high", "active", "Same title");
    // The time stamp is fixed and both calls get the same record, so the two ids can differ only
    // through something besides the record's fields.
    a.created_at = "2026-01-01T00:00:00Z";
    const std::string first = ZevoPkg::local_advisory_id(a), second = ZevoPkg::local_advisory_id(a);
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
}

}  // namespace
