/*
 * Reads, orders, filters and stores advisory records. Text from the local file or from an HTTP
 * registry goes through the same parser, and the filter then narrows the records for one package.
 * Severity words are compared through a rank, which serves both the sort order and the public
 * score. Reading and writing sort differently: the parser groups by status and severity for
 * display, the writer by name and version.
 */
#include "registry/advisories.h"

#include <algorithm>
#include <tuple>

#include "core/json_readers.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/local_ids.h"
#include "registry/registry_location.h"
#include "registry/registry_records.h"

namespace ZevoPkg {

namespace {

// Lower is more severe, so an ascending sort puts critical first; an unknown or empty severity
// gets 4 and sorts last.
int severity_rank(std::string_view severity) {
    const std::string s = lowercase_copy(severity);
    return s == "critical" ? 0 : s == "high" ? 1 : s == "moderate" ? 2 : s == "low" ? 3 : 4;
}

}  // namespace

std::vector<RegistryAdvisory> parse_registry_advisories(std::string_view text) {
    struct Read {
        int rank;
        RegistryAdvisory advisory;
    };
    std::vector<Read> read;
    for_each_id_record(text, [&](std::string_view object, std::string id) {
        RegistryAdvisory a;
        a.id = std::move(id);
        a.name = manifest_string_field(object, "name", "");
        a.version = manifest_string_field(object, "version", "");
        a.severity = manifest_string_field(object, "severity", "");
        a.status = manifest_string_field(object, "status", "");
        a.title = manifest_string_field(object, "title", "");
        a.description = manifest_string_field(object, "description", "");
        a.url = manifest_string_field(object, "url", "");
        a.created_by = manifest_string_field(object, "createdBy", "");
        a.created_at = manifest_string_field(object, "createdAt", "");
        a.updated_at = manifest_string_field(object, "updatedAt", "");
        // Taken while the record is still whole, since the next line moves it away. Keeping the
        // rank beside the record also spares lower-casing the severity in each comparison.
        const int rank = severity_rank(a.severity);
        read.push_back({rank, std::move(a)});
    });
    // The status is compared as stored, so "active" comes before "dismissed" and "resolved", and
    // an empty status before them all.
    std::stable_sort(read.begin(), read.end(), [](const Read& x, const Read& y) {
        const RegistryAdvisory& a = x.advisory;
        const RegistryAdvisory& b = y.advisory;
        return std::tie(a.status, x.rank, a.name, a.version, a.id) < std::tie(b.status, y.rank, b.name, b.version, b.id);
    });
    std::vector<RegistryAdvisory> list;
    list.reserve(read.size());
    for (Read& r : read) list.push_back(std::move(r.advisory));
    return list;
}

bool write_registry_advisories(const std::filesystem::path& path, std::vector<RegistryAdvisory> advisories) {
    std::stable_sort(advisories.begin(), advisories.end(), [](const RegistryAdvisory& a, const RegistryAdvisory& b) {
        return std::tie(a.name, a.version, a.status, a.id) < std::tie(b.name, b.version, b.status, b.id);
    });
    std::string out = "{\n  \"advisories\": [";
    // With no records the line feed is left out and the array closes on the line that opened it.
    if (!advisories.empty()) out += '\n';
    for (std::size_t i = 0; i < advisories.size(); ++i) {
        const RegistryAdvisory& a = advisories[i];
        out += "    ";
        out += compact_string_object({{"id", a.id},
                                      {"name", a.name},
                                      {"version", a.version},
                                      {"severity", a.severity},
                                      {"status", a.status},
                                      {"title", a.title},
                                      {"description", a.description},
                                      {"url", a.url},
                                      {"createdBy", a.created_by},
                                      {"createdAt", a.created_at},
                                      {"updatedAt", a.updated_at}});
        // A comma follows each record but the last, as JSON allows no trailing one.
        out += i + 1 < advisories.size() ? ",\n" : "\n";
    }
    out += "  ]\n}\n";
    return write_all(path, out);
}

std::string registry_advisory_target_text(const RegistryAdvisory& advisory) {
    std::string target = advisory.name.empty() ? advisory.id : advisory.name;
    if (!advisory.version.empty()) target += "@" + advisory.version;
    return target;
}

int registry_advisory_severity_score(std::string_view severity) {
    // Turns the rank round so that higher is worse: critical is 4 - 0 = 4, moderate 4 - 2 = 2, and
    // an unknown word 4 - 4 = 0.
    return 4 - severity_rank(severity);
}

bool advisory_matches_filter(const RegistryAdvisory& advisory, std::string_view name, std::string_view version,
                             std::string_view severity, std::string_view status) {
    // Names are normalised on both sides, so spellings with the same normal form match. Versions
    // are compared as exact text.
    if (!name.empty() && normalize_name(name) != normalize_name(advisory.name)) return false;
    if (!version.empty() && !advisory.version.empty() && version != advisory.version) return false;
    // Only the stored word is lower-cased here: a filter of "High" would match nothing. A record
    // with no severity fails any severity filter.
    if (!severity.empty() && lowercase_copy(advisory.severity) != severity) return false;
    if (!status.empty() && lowercase_copy(advisory.status) != status) return false;
    return true;
}

std::string local_advisory_id(const RegistryAdvisory& advisory) {
    // The creation time is part of the text the id is made from, so created_at must be filled in
    // before this is called.
    return registry_local_id("zevo-advisory:" + advisory.name + "@" + advisory.version + advisory.severity + ":" +
                             advisory.title + ":" + advisory.created_at + ":");
}

std::vector<RegistryAdvisory> registry_active_advisories_for_package(const std::string& name,
                                                                     const std::string& version) {
    const std::string url = registry_url();
    const std::string text = url.empty() ? read_all(registry_root() / "advisories.json")
                                         : http_get_text(url + "/api/advisories?name=" + query_escape(name) +
                                                         "&version=" + query_escape(version) + "&status=active");
    std::vector<RegistryAdvisory> active;
    if (text.empty()) return active;
    // The filter runs on both sources. The local file holds the advisories of every package, and
    // an HTTP answer wider than the query is narrowed in the same way.
    for (RegistryAdvisory& a : parse_registry_advisories(text))
        if (advisory_matches_filter(a, name, version, "", "active")) active.push_back(std::move(a));
    return active;
}

}  // namespace ZevoPkg
