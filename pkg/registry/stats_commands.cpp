// zevopkg stats and analytics: download and publish counts of the
// registry's packages, per day and in all, and the last publish.
#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/json_text.h"
#include "core/text.h"
#include "registry/command_words.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"
#include "registry/registry_records.h"
#include "registry/registry_stats.h"

namespace ZevoPkg {

namespace {

// Caps each of the two "top" lists of analytics, in text and in JSON alike. cmd_stats passes 0 in
// its place, so its text lists run to the end.
constexpr std::size_t kTopLimit = 20;
// Counts printed lines of one daily table in the text form. The JSON form hands its rows to
// write_registry_daily_array without this limit.
constexpr std::size_t kDailyLimit = 30;

// The name is kept twice: query as typed, to be echoed in the JSON head, and filter in lower case,
// for matching packages. Both stay empty when no name is given.
struct StatsRequest {
    bool json = false;
    std::string query, filter;
};

// Shared by both commands, with word naming the one that runs in the usage and error texts. The
// result follows read_command_words: zero or more is an exit status the caller must return at
// once, a negative value means carry on with r filled in.
int read_stats_words(const Args& args, const std::string& word, StatsRequest& r) {
    std::vector<std::string> words;
    const std::string usage = "Usage: zevopkg " + word + " [name] [--json]\n";
    const std::string second = word + " accepts at most one query plus --json";
    const int early = read_command_words(args, usage, r.json, words, second.c_str());
    if (!words.empty()) r.query = words[0];
    r.filter = lowercase_copy(r.query);
    return early;
}

// Returns the failing exit status itself, so a command can end with "return not_found(...)".
int not_found(const std::string& word) {
    err("registry " + word + " not found; start the tokenized registry API or provide stats.json");
    return 1;
}

// A heading and up to `limit` (0: all) passing counts, or "  none".
void text_counts(std::string& out, const char* heading, const std::vector<PackageCount>& counts,
                 const std::string& filter, std::size_t limit) {
    out += heading;
    out += '\n';
    std::size_t shown = 0;
    for (const PackageCount& c : counts) {
        // The limit counts lines shown, not rows read: rows the filter drops use up none of it.
        // With a limit of 20 and a filter matching every second row, the loop reads on to about
        // the fortieth row.
        if (limit != 0 && shown == limit) break;
        if (!registry_stats_matches(c.first, filter)) continue;
        out += "  " + c.first + "  " + std::to_string(c.second) + "\n";
        ++shown;
    }
    // Reached both when there are no counts and when the filter let none through, so a heading
    // never stands without a line below it.
    if (shown == 0) out += "  none\n";
}

// Keeps the rows in the order json_daily_number_map gave them, so the 30 lines shown are the first
// 30 matches in that order. Nothing is sorted by day or count here.
void text_daily(std::string& out, const char* heading, const std::vector<DailyRegistryCount>& rows,
                const std::string& filter) {
    out += heading;
    out += '\n';
    std::size_t shown = 0;
    for (const DailyRegistryCount& r : rows) {
        if (shown == kDailyLimit) break;
        if (!registry_stats_matches(r.package, filter)) continue;
        out += "  " + r.day + "  " + r.package + "  " + std::to_string(r.count) + "\n";
        ++shown;
    }
    if (shown == 0) out += "  none\n";
}

// An empty name stands for "no publish known" and leaves the section out, heading included. The
// filter plays no part: the last publish is shown whatever name was asked for.
void text_last_publish(std::string& out, const LastPublish& last) {
    if (last.name.empty()) return;
    out += "Last publish\n  " + last.name + "@" + last.version + " by " + last.user + " at " + last.at + "\n";
}

// Opens the JSON object and leaves it open for json_array and, at the end, json_last_publish. The
// schema goes out without escaping and so must be a plain literal, while the user's query passes
// through json_quote.
void json_head(std::ostream& out, const char* schema, const StatsRequest& r) {
    out << "{\n  \"schema\": \"" << schema << "\",\n  \"query\": " << json_quote(r.query) << ",\n";
}

// Frames whatever rows the callback writes to the same stream. The closing bracket always carries
// a comma, so another member has to follow for the document to stay valid JSON.
template <class Write>
void json_array(std::ostream& out, const char* key, Write&& write) {
    out << "  \"" << key << "\": [\n";
    write();
    out << "  ],\n";
}

// Must be the last call of a document: it writes the one member without a trailing comma and then
// closes the object json_head opened. Without a publish the member stays, as null, so readers find
// the same keys each time.
void json_last_publish(std::ostream& out, const LastPublish& last) {
    out << "  \"last_publish\": ";
    if (last.name.empty()) {
        out << "null";
    } else {
        out << compact_string_object(
            {{"name", last.name}, {"version", last.version}, {"user", last.user}, {"at", last.at}});
    }
    out << "\n}\n";
}

}  // namespace

// Fetches the statistics once and reads the two maps and the last publish from that same text, so
// the parts of the output belong together. Counts keep the order of json_number_map, unlike those
// in cmd_analytics.
int cmd_stats(const Args& args) {
    StatsRequest r;
    const int early = read_stats_words(args, "stats", r);
    if (early >= 0) return early;
    const std::string text = registry_stats_text();
    // Checked before anything is written, so a failed lookup leaves standard output without half a
    // document.
    if (text.empty()) return not_found("stats");
    const std::vector<PackageCount> downloads = json_number_map(text, "downloads");
    const std::vector<PackageCount> publishes = json_number_map(text, "publishes");
    const LastPublish last = registry_last_publish(text);

    std::ostringstream out;
    if (r.json) {
        json_head(out, "zevo.registry.stats.v1", r);
        json_array(out, "downloads", [&] { write_registry_count_array(out, downloads, r.filter, 0); });
        json_array(out, "publishes", [&] { write_registry_count_array(out, publishes, r.filter, 0); });
        json_last_publish(out, last);
    } else {
        std::string lines;
        text_counts(lines, "Downloads", downloads, r.filter, 0);
        text_counts(lines, "Publishes", publishes, r.filter, 0);
        text_last_publish(lines, last);
        out << lines;
    }
    std::cout << out.str();
    return 0;
}

// Works like cmd_stats, but ranks the counts, cuts them to kTopLimit and adds the daily tables.
int cmd_analytics(const Args& args) {
    StatsRequest r;
    const int early = read_stats_words(args, "analytics", r);
    if (early >= 0) return early;
    const std::string url = registry_url();
    std::string text = url.empty() ? registry_stats_text() : http_get_text(url + "/api/analytics");
    // A registry that gives nothing at /api/analytics is asked for its plain statistics instead.
    // The same keys are read from either answer. Without a URL there is nothing more to try, and
    // the local text stands as it is.
    if (text.empty() && !url.empty()) text = http_get_text(url + "/api/stats");
    if (text.empty()) return not_found("analytics");

    // Sorts by count, highest first, and equal counts by name, so the order does not depend on the
    // source: a 5, c 5, b 9 becomes b 9, a 5, c 5. Sorting the whole list before the filter and
    // limit are applied makes the text list show the highest counts among the matching packages.
    auto top = [&](const char* key) {
        std::vector<PackageCount> counts = json_number_map(text, key);
        std::stable_sort(counts.begin(), counts.end(), [](const PackageCount& a, const PackageCount& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        return counts;
    };
    const std::vector<PackageCount> downloads = top("downloads");
    const std::vector<PackageCount> publishes = top("publishes");
    const std::vector<DailyRegistryCount> daily_downloads = json_daily_number_map(text, "downloadDays");
    const std::vector<DailyRegistryCount> daily_publishes = json_daily_number_map(text, "publishDays");
    const LastPublish last = registry_last_publish(text);

    std::ostringstream out;
    if (r.json) {
        json_head(out, "zevo.registry.analytics.v1", r);
        json_array(out, "top_downloads", [&] { write_registry_count_array(out, downloads, r.filter, kTopLimit); });
        json_array(out, "top_publishes", [&] { write_registry_count_array(out, publishes, r.filter, kTopLimit); });
        json_array(out, "daily_downloads", [&] { write_registry_daily_array(out, daily_downloads, r.filter); });
        json_array(out, "daily_publishes", [&] { write_registry_daily_array(out, daily_publishes, r.filter); });
        json_last_publish(out, last);
    } else {
        std::string lines = "Download analytics\n";
        text_counts(lines, "Top downloads", downloads, r.filter, kTopLimit);
        text_counts(lines, "Top publishes", publishes, r.filter, kTopLimit);
        text_daily(lines, "Daily downloads", daily_downloads, r.filter);
        text_daily(lines, "Daily publishes", daily_publishes, r.filter);
        text_last_publish(lines, last);
        out << lines;
    }
    std::cout << out.str();
    return 0;
}

}  // namespace ZevoPkg
