/*
 * Picks figures out of the statistics text with two regular expressions. The object under a key is
 * cut out first, the patterns turn it into rows, and the writers filter, cap and print those rows.
 * The writers leave the array's brackets to the caller, so when nothing passes the filter they add
 * nothing between them.
 */
#include "registry/registry_stats.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "base/regex_wrapper.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"

namespace ZevoPkg {

namespace {

constexpr std::size_t kDailyLimit = 30;

// Compiled at the first call and kept for later ones. An escaped character is taken as a unit, so
// a quote escaped inside a name does not end it.
const ZevoStd::Regex& number_pair() {
    static const std::shared_ptr<const ZevoStd::Regex> re =
        ZevoStd::Regex::compile(R"re("((?:\\.|[^"])*)"\s*:\s*([0-9]+))re");
    return *re;
}

// The body ends at the first closing brace, so a day's object must hold plain counts with no brace
// inside.
const ZevoStd::Regex& day_object() {
    static const std::shared_ptr<const ZevoStd::Regex> re =
        ZevoStd::Regex::compile(R"re("((?:\\.|[^"])*)"\s*:\s*\{([^}]*)\})re");
    return *re;
}

// "42" gives 42. 9223372036854775808, one above the largest int64, makes from_chars report an
// error and gives 0.
std::int64_t count_of(std::string_view digits) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

}  // namespace

std::string registry_stats_text() {
    const std::string url = registry_url();
    return url.empty() ? read_all(registry_root() / "stats.json") : http_get_text(url + "/api/stats");
}

std::vector<PackageCount> json_number_items(std::string_view text) {
    std::vector<PackageCount> items;
    ZevoStd::RegexMatches m(number_pair(), text);
    while (m.next()) items.emplace_back(json_unescape(m.group(1)), count_of(m.group(2)));
    return items;
}

std::vector<PackageCount> json_number_map(std::string_view text, std::string_view key) {
    std::vector<PackageCount> items = json_number_items(json_object_field(text, key));
    // Pairs compare by name first and count second, so no comparator is needed. A name that occurs
    // twice keeps both entries.
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<DailyRegistryCount> json_daily_number_map(std::string_view text, std::string_view key) {
    std::vector<DailyRegistryCount> rows;
    const std::string inner = json_object_field(text, key);
    if (inner.empty()) return rows;
    ZevoStd::RegexMatches m(day_object(), inner);
    while (m.next()) {
        const std::string day = json_unescape(m.group(1));
        // The items are a temporary that lives for the whole loop, so their names can be moved
        // out; day is copied because several rows may need it.
        for (PackageCount& item : json_number_items(m.group(2))) rows.push_back({day, std::move(item.first), item.second});
    }
    std::sort(rows.begin(), rows.end(), [](const DailyRegistryCount& a, const DailyRegistryCount& b) {
        if (a.day != b.day) return a.day > b.day;
        if (a.count != b.count) return a.count > b.count;
        return a.package < b.package;
    });
    return rows;
}

bool registry_stats_matches(std::string_view name, std::string_view filter) {
    // Only the name is lowered here, so the filter must arrive in lower case: "Zip" would not find
    // "zip".
    return filter.empty() || lowercase_copy(name).find(filter) != std::string::npos;
}

void write_registry_count_array(std::ostream& out, const std::vector<PackageCount>& counts, std::string_view filter,
                                std::size_t limit) {
    std::string text;
    std::size_t written = 0;
    for (const PackageCount& c : counts) {
        // The cap counts written entries, not visited ones: with a limit of 2 and a filter that
        // rejects the first three, the fourth and fifth can still appear.
        if (limit != 0 && written == limit) break;
        if (!registry_stats_matches(c.first, filter)) continue;
        // The separator is put in front of every item but the first, so none trails.
        if (written++) text += ",\n";
        text += "    {\"package\":" + json_quote(c.first) + ",\"count\":" + std::to_string(c.second) + "}";
    }
    if (written) text += '\n';
    out << text;
}

void write_registry_daily_array(std::ostream& out, const std::vector<DailyRegistryCount>& rows,
                                std::string_view filter) {
    std::string text;
    std::size_t written = 0;
    for (const DailyRegistryCount& r : rows) {
        // Rows from json_daily_number_map come latest day first, so the cap keeps the newest
        // passing ones.
        if (written == kDailyLimit) break;
        if (!registry_stats_matches(r.package, filter)) continue;
        if (written++) text += ",\n";
        text += "    {\"day\":" + json_quote(r.day) + ",\"package\":" + json_quote(r.package) +
                ",\"count\":" + std::to_string(r.count) + "}";
    }
    if (written) text += '\n';
    out << text;
}

LastPublish registry_last_publish(std::string_view text) {
    return {manifest_field(text, "name", ""), manifest_field(text, "version", ""), manifest_field(text, "user", ""),
            manifest_field(text, "at", "")};
}

}  // namespace ZevoPkg
