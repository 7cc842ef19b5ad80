#pragma once
// The registry's statistics document (stats.json of the local folder, or
// the HTTP registry's /api/stats and /api/analytics): name-count maps, the
// per-day series and the last publish, picked out of the text.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ZevoPkg {

using PackageCount = std::pair<std::string, std::int64_t>;

struct DailyRegistryCount {
    std::string day, package;
    std::int64_t count = 0;
};

// The document behind `stats`: /api/stats with a base URL, else stats.json
// of the folder; empty when there is none.
std::string registry_stats_text();

// Every "name": digits pair of the text, in text order, names decoded. A
// count beyond the int64 range is 0; a fraction gives its integer digits;
// negative and quoted numbers are no pairs.
std::vector<PackageCount> json_number_items(std::string_view text);
// The pairs of the object under `key`, by name, then count.
std::vector<PackageCount> json_number_map(std::string_view text, std::string_view key);
// The day-to-counts object under `key` as rows, by day (latest first),
// count (highest first), then package.
std::vector<DailyRegistryCount> json_daily_number_map(std::string_view text, std::string_view key);

// An empty filter passes everything; else the lower-cased name contains it.
bool registry_stats_matches(std::string_view name, std::string_view filter);

// The items of a JSON array, one compact object a line, of the passing
// entries: at most `limit` (0: no limit) counts, at most 30 daily rows.
void write_registry_count_array(std::ostream& out, const std::vector<PackageCount>& counts, std::string_view filter,
                                std::size_t limit);
void write_registry_daily_array(std::ostream& out, const std::vector<DailyRegistryCount>& rows,
                                std::string_view filter);

// The last publish's fields, raw; no last publish when the name is empty.
struct LastPublish {
    std::string name, version, user, at;
};
LastPublish registry_last_publish(std::string_view text);

}  // namespace ZevoPkg
