// The statistics document: count readers and sorts, and zevopkg stats and
// analytics over a local folder and the loopback registry.
#include <string>
#include <vector>

#include "command_cases.h"
#include "curl_environment.h"
#include "registry/registry_stats.h"

namespace {

using namespace pkg_test;
using ZevoPkg::PackageCount;

TEST(PkgRegistryStats, CountReaders) {
    // Only pairs with an unquoted number that is not negative count: "neg" and "q" drop out.
    // Fractions are cut, so 12.7 gives 12, and escapes in names are decoded. One more than the
    // largest signed 64-bit value gives 0, while the largest itself is kept. Order and repeated
    // names stay as in the text.
    EXPECT_EQ(ZevoPkg::json_number_items("{\"a\": 3, \"b\\u0041\":12.7, \"neg\": -4, \"q\": \"5\", \"big\": "
                                         "9223372036854775808, \"max\":9223372036854775807, \"a\" :\n1}"),
              (std::vector<PackageCount>{{"a", 3}, {"bA", 12}, {"big", 0}, {"max", 9223372036854775807}, {"a", 1}}));
    // The named object alone is read, so z under "x" stays out. Rows sort by name and then by
    // count, which puts a 2 ahead of a 9 although the text has them the other way round.
    EXPECT_EQ(ZevoPkg::json_number_map("{\"downloads\": {\"b\": 1, \"a\": 9, \"a\": 2}, \"x\": {\"z\": 5}}", "downloads"),
              (std::vector<PackageCount>{{"a", 2}, {"a", 9}, {"b", 1}}));
    // A plain number under the key is not a map and gives no rows.
    EXPECT_TRUE(ZevoPkg::json_number_map("{\"publishes\": 3}", "publishes").empty());

    const auto rows = ZevoPkg::json_daily_number_map(
        "{\"downloadDays\": {\"2026-01-01\": {\"a\": 1, \"b\": 5}, \"2026-01-02\": {\"b\": 1, \"a\": 1, \"c\": 4}}}",
        "downloadDays");
    std::vector<std::string> seen;
    for (const auto& r : rows) seen.push_back(r.day + " " + r.package + " " + std::to_string(r.count));
    // Days run from the latest to the earliest. Within a day the higher count comes first and
    // equal counts go by name: c 4, then a 1 before b 1.
    EXPECT_EQ(seen, (std::vector<std::string>{"2026-01-02 c 4", "2026-01-02 a 1", "2026-01-02 b 1", "2026-01-01 b 5",
                                              "2026-01-01 a 1"}));
    EXPECT_TRUE(ZevoPkg::json_daily_number_map("{}", "downloadDays").empty());
    EXPECT_TRUE(ZevoPkg::registry_stats_matches("Web-Kit", "web"));
    // Only the package name is lowered here, not the query. A caller has to lower the query first,
    // as the commands must for "WEB" to find web-kit below.
    EXPECT_FALSE(ZevoPkg::registry_stats_matches("Web-Kit", "Web"));
    EXPECT_TRUE(ZevoPkg::registry_stats_matches("x", ""));
}

// web-kit and zeta tie at 40 to test the order of equal counts, and the capital in Alpha tests
// matching and sorting by letter case. There is no map of daily publishes, so that list is always
// "none" below.
const std::string kStats =
    "{\"downloads\": {\"web-kit\": 40, \"Alpha\": 7, \"zeta\": 40},\n"
    " \"publishes\": {\"web-kit\": 2},\n"
    " \"downloadDays\": {\"2026-01-01\": {\"web-kit\": 3}, \"2026-01-02\": {\"zeta\": 1, \"Alpha\": 2}},\n"
    " \"lastPublish\": {\"name\": \"web-kit\", \"version\": \"1.2.0\", \"user\": \"ann\", \"at\": \"2026-01-02T10:00:00Z\"}}\n";

TEST(PkgRegistryStats, LocalFolder) {
    Scratch s;
    s.write("registry/stats.json", kStats);
    InFolder in(s.root());
    clear_zevo_environment();
    const std::string last = "Last publish\n  web-kit@1.2.0 by ann at 2026-01-02T10:00:00Z\n";
    // This piece also closes the whole document, so it has to come last in each expected JSON
    // text.
    const std::string last_json =
        "  \"last_publish\": {\"name\":\"web-kit\",\"version\":\"1.2.0\",\"user\":\"ann\",\"at\":\"2026-01-02T10:00:00Z\"}\n}\n";
    // stats sorts by name, while analytics puts the highest count first and breaks ties by name,
    // so Alpha leads one list and ends the other. The query filters the lists but not the last
    // publish, which shows even for "nomatch". The JSON output repeats the query as typed, "Web",
    // although matching ignores case.
    expect_cases({
        {{"stats"}, 0, "Downloads\n  Alpha  7\n  web-kit  40\n  zeta  40\nPublishes\n  web-kit  2\n" + last, ""},
        {{"stats", "WEB"}, 0, "Downloads\n  web-kit  40\nPublishes\n  web-kit  2\n" + last, ""},
        {{"stats", "nomatch"}, 0, "Downloads\n  none\nPublishes\n  none\n" + last, ""},
        {{"stats", "--json", "Web"}, 0,
         "{\n  \"schema\": \"zevo.registry.stats.v1\",\n  \"query\": \"Web\",\n  \"downloads\": [\n"
         "    {\"package\":\"web-kit\",\"count\":40}\n  ],\n  \"publishes\": [\n"
         "    {\"package\":\"web-kit\",\"count\":2}\n  ],\n" + last_json,
         ""},
        {{"analytics", "a"}, 0,
         "Download analytics\nTop downloads\n  zeta  40\n  Alpha  7\n"
         "Top publishes\n  none\nDaily downloads\n  2026-01-02  Alpha  2\n  2026-01-02  zeta  1\n"
         "Daily publishes\n  none\n" + last, ""},
        {{"analytics"}, 0,
         "Download analytics\nTop downloads\n  web-kit  40\n  zeta  40\n  Alpha  7\nTop publishes\n  web-kit  2\n"
         "Daily downloads\n  2026-01-02  Alpha  2\n  2026-01-02  zeta  1\n  2026-01-01  web-kit  3\n"
         "Daily publishes\n  none\n" + last, ""},
        {{"analytics", "--json", "zeta"}, 0,
         "{\n  \"schema\": \"zevo.registry.analytics.v1\",\n  \"query\": \"zeta\",\n  \"top_downloads\": [\n"
         "    {\"package\":\"zeta\",\"count\":40}\n  ],\n  \"top_publishes\": [\n  ],\n  \"daily_downloads\": [\n"
         "    {\"day\":\"2026-01-02\",\"package\":\"zeta\",\"count\":1}\n  ],\n  \"daily_publishes\": [\n  ],\n" + last_json,
         ""},
        {{"stats", "a", "b"}, 1, "", "[error] stats accepts at most one query plus --json\n"},
        {{"analytics", "a", "b"}, 1, "", "[error] analytics accepts at most one query plus --json\n"},
        {{"stats", "-h", "b"}, 0, "Usage: zevopkg stats [name] [--json]\n", ""},
        {{"analytics", "--help"}, 0, "Usage: zevopkg analytics [name] [--json]\n", ""},
    });
    // An empty last-publish name shows none.
    s.write("registry/stats.json", "{\"name\": \"\", \"downloads\": {}}");
    // The JSON form keeps the last_publish key with null, whereas the text form drops the whole
    // section, heading included.
    expect_cases({
        {{"stats", "--json"}, 0,
         "{\n  \"schema\": \"zevo.registry.stats.v1\",\n  \"query\": \"\",\n  \"downloads\": [\n  ],\n"
         "  \"publishes\": [\n  ],\n  \"last_publish\": null\n}\n",
         ""},
        {{"stats"}, 0, "Downloads\n  none\nPublishes\n  none\n", ""},
    });
    std::filesystem::remove(s.root() / "registry/stats.json");
    // A missing file is an error with status 1, unlike the file with empty counts above, which
    // succeeds and prints "none".
    expect_cases({
        {{"stats"}, 1, "", "[error] registry stats not found; start the tokenized registry API or provide stats.json\n"},
        {{"analytics"}, 1, "",
         "[error] registry analytics not found; start the tokenized registry API or provide stats.json\n"},
    });
}

TEST(PkgRegistryStats, CapsOfTheAnalyticsLists) {
    std::string downloads, days;
    // Starting at 100 gives every name three digits, so text order equals number order. The days
    // run from 10 to 34, past the end of February, and are listed all the same: they are ordered
    // as text, not checked as dates.
    for (int i = 0; i < 25; ++i) {
        downloads += std::string(i ? "," : "") + "\"p" + std::to_string(100 + i) + "\":" + std::to_string(i % 5);
        days += std::string(i ? "," : "") + "\"2026-02-" + std::to_string(10 + i) + "\":{\"a\":1,\"b\":2}";
    }
    Scratch s;
    s.write("registry/stats.json", "{\"downloads\":{" + downloads + "},\"downloadDays\":{" + days + "}}");
    InFolder in(s.root());
    clear_zevo_environment();
    const PkgRun r = run_entry({"analytics"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Counts 4 down to 0, five names each: the first 20 end with the
    // names of count 1; 15 days of two rows each, latest first.
    std::string top, daily;
    // For count 4 the inner loop yields p104, p109, p114, p119 and p124, that is, equal counts by
    // name. Stopping at count 1 leaves out the five names with count 0, which fall past the
    // twentieth place.
    for (int count = 4; count >= 1; --count)
        for (int i = count; i < 25; i += 5) top += "  p" + std::to_string(100 + i) + "  " + std::to_string(count) + "\n";
    // Days 34 down to 20 make 30 rows, b with 2 before a with 1, and days 19 to 10 must not
    // appear.
    for (int day = 34; day > 19; --day)
        daily += "  2026-02-" + std::to_string(day) + "  b  2\n  2026-02-" + std::to_string(day) + "  a  1\n";
    EXPECT_EQ(r.out, "Download analytics\nTop downloads\n" + top + "Top publishes\n  none\nDaily downloads\n" + daily +
                         "Daily publishes\n  none\n");
    // stats lists every package.
    EXPECT_NE(run_entry({"stats"}).out.find("  p124  4\nPublishes\n"), std::string::npos);
}

TEST(PkgRegistryStats, HttpRegistry) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    InFolder in(s.root());
    // This file would give a full answer, so the errors below prove that a set URL keeps the
    // commands away from the folder.
    s.write("registry/stats.json", kStats);
    EnvVar url("ZEVO_REGISTRY_URL", registry.url());
    // Nothing served: no fallback to the folder.
    expect_cases({
        {{"stats"}, 1, "", "[error] registry stats not found; start the tokenized registry API or provide stats.json\n"},
        {{"analytics"}, 1, "",
         "[error] registry analytics not found; start the tokenized registry API or provide stats.json\n"},
    });
    // stats asks once. analytics asks for its own document first and, when that is missing, for
    // the stats one, which accounts for the third request.
    EXPECT_EQ(registry.requests(), (std::vector<std::string>{"/api/stats", "/api/analytics", "/api/stats"}));

    // With only the stats document served, analytics succeeds through that second request and
    // shows the same count.
    registry.serve("/api/stats", "{\"downloads\":{\"s\":1}}");
    expect_cases({
        {{"stats"}, 0, "Downloads\n  s  1\nPublishes\n  none\n", ""},
        {{"analytics"}, 0,
         "Download analytics\nTop downloads\n  s  1\nTop publishes\n  none\nDaily downloads\n  none\n"
         "Daily publishes\n  none\n",
         ""},
    });
    // Once its own document exists analytics prefers it: the output has "an 2" and no longer "s
    // 1".
    registry.serve("/api/analytics", "{\"downloads\":{\"an\":2}}");
    expect_cases({{{"analytics"}, 0,
                   "Download analytics\nTop downloads\n  an  2\nTop publishes\n  none\nDaily downloads\n  none\n"
                   "Daily publishes\n  none\n",
                   ""}});
    // The latest recorded request must go out without credentials.
    EXPECT_FALSE(registry.recorded().back().has_header("Authorization"));
}

}  // namespace
