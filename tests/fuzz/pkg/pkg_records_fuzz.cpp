// libFuzzer target: the package manager's record readers. The first byte
// picks one: the manifest's dependencies (with the writers that set and
// remove an entry), the lock file, the registry index, advisories, abuse
// reports (with the append of a local one), yank records and statistics.
// What a reader accepts, written back in its writer's layout, reads back to
// the same records; a writer that edits a well-formed file keeps every
// other entry and leaves it well-formed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/dependency_specs.h"
#include "core/file_names.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/lockfile.h"
#include "core/package_store.h"
#include "core/text.h"
#include "core/versions.h"
#include "core/whole_files.h"
#include "pkg/pkg_fuzz_support.h"
#include "registry/advisories.h"
#include "registry/registry_index.h"
#include "registry/registry_records.h"
#include "registry/registry_reports.h"
#include "registry/registry_stats.h"
#include "registry/registry_yanks.h"

using namespace ZevoPkg;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t npos = std::string_view::npos;
const std::string kString = R"re("((?:\\.|[^"])*)")re";

// While an input runs, the project folder is the working folder, so the
// manifest writers and the local registry (./registry) land in the scratch
// folder; libFuzzer's own relative paths need the old one back afterwards.
class InProject {
public:
    // The old folder is saved in the member initializer, before the change below. The project
    // folder is made once per process, and the two variables are cleared at the same time, so
    // settings in the caller's environment do not reach the code under test.
    InProject() : old_(fs::current_path()) {
        static const fs::path project = [] {
            unsetenv("ZEVO_REGISTRY_URL");
            unsetenv("ZEVO_REGISTRY");
            const fs::path p = fuzz_scratch_root() / "project";
            fs::create_directories(p / "registry");
            return p;
        }();
        fs::current_path(project);
    }
    ~InProject() { fs::current_path(old_); }
    // A copy would switch the working folder back a second time when it is destroyed, possibly
    // while another check is running.
    InProject(const InProject&) = delete;
    InProject& operator=(const InProject&) = delete;

private:
    fs::path old_;
};

// A failed write ends in fuzz_check, so no check goes on with a missing or half-written file and
// blames the code under test.
void put(const fs::path& path, std::string_view text) { fuzz_check(write_all(path, text), "scratch write failed"); }

// --- manifest ---------------------------------------------------------------

struct RawPair {
    // Escapes stay undecoded here. check_manifest compares keys in this raw form and decodes them
    // only to work out the expected entries.
    std::string key, value;  // as written
};

// The body's "key": "value" pairs when the body holds nothing else: blanks
// around them and exactly one comma between two. The strings are JSON
// strings, where a backslash always escapes the next byte.
bool well_formed_pairs(std::string_view body, std::vector<RawPair>& pairs) {
    // The plain-byte class leaves out the backslash, so a backslash can match only together with
    // the byte after it. If the class allowed it, backtracking could end a string at an escaped
    // quote.
    static const std::string strict = R"re("((?:\\.|[^"\\])*)")re";
    std::vector<FuzzMatch> matches;
    // This return comes before the clear below, so the caller's vector is untouched here. In each
    // match, group 0 is the whole pair, group 1 the key and group 2 the value, without their
    // quotes.
    if (!fuzz_regex_matches(strict + R"re(\s*:\s*)re" + strict, body, matches)) return false;
    pairs.clear();
    std::size_t at = 0;
    // The loop runs once more than there are matches, so the gap after the last pair is scanned
    // like the others. In "a":"1","b":"2" the gaps are 0 to 0, 7 to 8 and 15 to 15, holding no
    // comma, one comma and none.
    for (std::size_t i = 0; i <= matches.size(); ++i) {
        const std::size_t stop = i < matches.size() ? matches[i].begin[0] : body.size();
        std::size_t commas = 0;
        for (std::size_t k = at; k < stop; ++k) {
            if (body[k] == ',') {
                ++commas;
            } else if (!is_space_byte(body[k])) {
                return false;
            }
        }
        // Only a gap with a pair on both sides needs its comma, so leading and trailing commas are
        // refused. An empty or blank body has a single gap, which is not an inner one, and passes
        // with no pairs.
        const bool inner = i > 0 && i < matches.size();
        if (commas != (inner ? 1u : 0u)) return false;
        if (i == matches.size()) break;
        const FuzzMatch& m = matches[i];
        pairs.push_back({std::string(body.substr(m.begin[1], m.end[1] - m.begin[1])),
                         std::string(body.substr(m.begin[2], m.end[2] - m.begin[2]))});
        at = m.end[0];
    }
    return true;
}

// False means either that there is no dependencies object or that its body is not a plain list of
// string pairs. check_manifest looks up the object separately to tell the two apart.
bool dependency_pairs(std::string_view manifest, std::vector<RawPair>& pairs) {
    std::size_t begin = 0, end = 0;
    return find_object_body(manifest, "dependencies", begin, end) &&
           well_formed_pairs(manifest.substr(begin, end - begin), pairs);
}

// Keys are unescaped first and normalized second. Order and duplicates are kept, so comparing two
// results also notices a moved or doubled entry.
std::vector<std::pair<std::string, std::string>> decoded(const std::vector<RawPair>& pairs) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const RawPair& p : pairs) out.emplace_back(normalize_name(json_unescape(p.key)), json_unescape(p.value));
    return out;
}

// This is the manifest reader's own view of the entries, while decoded() works from the strict
// scan in this target and does not depend on that reader.
std::vector<std::pair<std::string, std::string>> specs_of(std::string_view manifest) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const DependencySpec& d : manifest_dependency_specs(manifest)) out.emplace_back(d.name, d.spec);
    return out;
}

// The input splits into a name, a spec and a manifest text. The text goes through the reader, then
// through set_dependency on disk, then through remove_dependency_entries in memory, and each edit
// is compared with a list worked out from the pairs scanned beforehand.
void check_manifest(std::string_view input) {
    const InProject project;
    const std::vector<std::string_view> parts = fuzz_pieces(input, 3);
    std::string name(parts[0]);
    bool plain = !name.empty();
    // These bytes need no escape in a JSON string, so the name can be compared directly with a raw
    // key. An empty name, or one such as Foo with a capital, becomes dep, and the input is still
    // used.
    for (char c : name) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.');
    if (!plain) name = "dep";
    const std::string spec(parts[1]);
    const std::string text(parts[2]);
    (void)manifest_dependency_specs(text);
    // The results are dropped on purpose: these calls have only to survive arbitrary text,
    // well-formed or not.
    for (const DependencySpec& d : manifest_dependency_specs(text)) (void)dependency_constraint(d.name, d.spec);
    (void)parse_package_ref(text);

    std::error_code ec;
    fs::remove(kManifest, ec);
    // An empty text leaves no manifest at all, so set_dependency also gets to run without an
    // existing file.
    if (!text.empty()) put(kManifest, text);
    std::vector<RawPair> before;
    const bool well_formed = text.empty() || dependency_pairs(text, before);
    std::size_t begin = 0, end = 0;
    // This can be true while well_formed is false, when an object is found but its body holds
    // something other than string pairs. The checks on kept entries need both to be true.
    const bool had_object = !text.empty() && find_object_body(text, "dependencies", begin, end);
    set_dependency(name, spec);
    const std::string after = read_all(kManifest);
    // The file is removed before the checks, once its text is in memory, so the next input does
    // not start from this one's manifest.
    fs::remove(kManifest, ec);

    // With no object to edit, the reader must find exactly one entry afterwards. The spec is
    // compared as given, so any escaping the writer applied has to be undone on reading. A
    // non-empty text without any closing brace is left out of this rule.
    if (!had_object && (text.empty() || text.find('}') != npos)) {
        fuzz_check(specs_of(after) == std::vector<std::pair<std::string, std::string>>{{name, spec}},
                   "a new dependencies object does not read back", after);
    }
    if (had_object && well_formed) {
        std::vector<std::pair<std::string, std::string>> want;
        bool replaced = false;
        for (const RawPair& p : before) {
            // Only an identical raw spelling counts as the same entry, and every copy of it is
            // expected to take the new spec. With the name dep, the pairs dep 1, x 2, dep 3 become
            // dep spec, x 2, dep spec. A key that spells dep with an escape is expected to stay as
            // it was.
            if (p.key == name) {
                want.emplace_back(name, spec);
                replaced = true;
            } else {
                want.emplace_back(normalize_name(json_unescape(p.key)), json_unescape(p.value));
            }
        }
        // A name that was not there yet is expected after all existing entries, because the
        // comparison below depends on order.
        if (!replaced) want.emplace_back(name, spec);
        std::vector<RawPair> now;
        // The strict scan runs on the edited text, so a missing, doubled or trailing comma fails
        // here before any entry is compared.
        fuzz_check(dependency_pairs(after, now), "setting a dependency breaks the object", after);
        fuzz_check(decoded(now) == want, "setting a dependency changes other entries", after);
    }

    // Taking the entry out again leaves every other entry, well-formed.
    if (had_object && well_formed) {
        // Removal starts from the original text and not from the result of set_dependency, so the
        // two edits are tested independently.
        std::string edited = text;
        // The call must return true even when no entry has this name, since the object itself is
        // there. All pairs are then expected to remain.
        fuzz_check(remove_dependency_entries(edited, name), "the dependencies object is not found again");
        std::vector<std::pair<std::string, std::string>> want;
        // Every pair with this raw key has to go, duplicates included; the others must keep their
        // order.
        for (const RawPair& p : before)
            if (p.key != name) want.emplace_back(normalize_name(json_unescape(p.key)), json_unescape(p.value));
        std::vector<RawPair> now;
        fuzz_check(dependency_pairs(edited, now), "removing a dependency breaks the object", edited);
        fuzz_check(decoded(now) == want, "removing a dependency changes other entries", edited);
    }
}

// --- lock file --------------------------------------------------------------

std::string lock_text(const std::vector<LockedPackage>& entries) {
    // The lock command's layout, with a spec member the reader skips.
    const auto quoted = [](const std::string& value) { return "\"" + json_escape_braces(value) + "\""; };
    std::string text = "{\n  \"version\": 1,\n  \"packages\": {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LockedPackage& p = entries[i];
        text += "    " + quoted(p.name) + ": {\n";
        text += "      \"version\": " + quoted(p.version) + ",\n";
        // The value contains braces, and source and hash come after it. A reader that took one of
        // these braces for the end of the entry would lose those two fields, and the comparison
        // would show it.
        text += "      \"spec\": " + quoted("root -> {*}") + ",\n";
        text += "      \"source\": " + quoted(p.source.string()) + ",\n";
        text += "      \"hash\": " + quoted(p.hash) + "\n";
        // The last entry gets no comma, and an empty list gives an empty packages object, so the
        // text is valid JSON for any number of entries.
        text += i + 1 == entries.size() ? "    }\n" : "    },\n";
    }
    return text + "  }\n}\n";
}

// Order counts. The size test comes first, which keeps the index into b within range.
bool same_locks(const std::vector<LockedPackage>& a, const std::vector<LockedPackage>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tie(a[i].name, a[i].version, a[i].source, a[i].hash) !=
            std::tie(b[i].name, b[i].version, b[i].source, b[i].hash))
            return false;
    return true;
}

void check_lock(std::string_view text) {
    std::vector<LockedPackage> entries;
    try {
        // A RegexError is an accepted answer to arbitrary input and ends the check. The same error
        // on the text from lock_text is a failure, because a file in the writer's layout must be
        // readable.
        entries = parse_lockfile_entries(text);
    } catch (const ZevoStd::RegexError&) {
        return;
    }
    const std::string again = lock_text(entries);
    std::vector<LockedPackage> back;
    try {
        back = parse_lockfile_entries(again);
    } catch (const ZevoStd::RegexError&) {
        fuzz_fail("a written lock file is too hard to read", again);
    }
    fuzz_check(same_locks(entries, back), "lock entries do not read back", again);
}

// --- registry index ---------------------------------------------------------

void check_index(std::string_view input) {
    const std::vector<std::string_view> parts = fuzz_pieces(input, 2);
    const std::string_view constraint = parts[0], text = parts[1];
    const std::vector<RegistryPackage> packages = parse_registry_packages(text);
    // Turns false when any bundle, hash or owner contains a backslash. Those three are pasted
    // between quotes without escaping, so the comparison is made only when none of them has one.
    bool raw_plain = true;
    std::string again = "{\n  \"packages\": [\n";
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const RegistryPackage& p = packages[i];
        // bundle, hash and owner are read as written, so they go back so.
        for (const std::string* raw : {&p.bundle, &p.hash, &p.owner})
            raw_plain = raw_plain && raw->find('\\') == std::string::npos;
        // The yanked member is written only when it is true, so reading back also checks that a
        // record without it counts as not yanked. The separator goes before each record but the
        // first, which avoids a trailing comma.
        again += (i ? ",\n    " : "    ") + std::string("{\"name\":") + json_quote(p.name) +
                 ",\"version\":" + json_quote(p.version) + ",\"bundle\":\"" + p.bundle + "\",\"hash\":\"" + p.hash +
                 "\",\"owner\":\"" + p.owner + "\"" + (p.yanked ? ",\"yanked\":true" : "") + "}";
    }
    again += "\n  ]\n}\n";
    if (raw_plain) {
        const std::vector<RegistryPackage> back = parse_registry_packages(again);
        // Starting from the size comparison stops the loop before it can index past the shorter
        // list.
        bool same = back.size() == packages.size();
        for (std::size_t i = 0; same && i < back.size(); ++i)
            same = std::tie(back[i].name, back[i].version, back[i].bundle, back[i].hash, back[i].owner, back[i].yanked) ==
                   std::tie(packages[i].name, packages[i].version, packages[i].bundle, packages[i].hash,
                            packages[i].owner, packages[i].yanked);
        fuzz_check(same, "index entries do not read back", again);
    }

    // The chosen version is the highest one that is allowed.
    const RegistryIndexView view(text);
    // Each round scans the whole package list again, so only the first four names are tried to
    // bound the work on a long index.
    for (std::size_t i = 0; i < packages.size() && i < 4; ++i) {
        RegistryPackage chosen;
        std::string error;
        // A refusal is right only if no record meets all three conditions: not yanked, the same
        // normalized name, and a version within the constraint. The check states the opposite for
        // each record.
        if (!view.select(packages[i].name, constraint, chosen, error)) {
            for (const RegistryPackage& p : packages)
                fuzz_check(p.yanked || normalize_name(p.name) != normalize_name(packages[i].name) ||
                               !version_satisfies_constraint(p.version, constraint),
                           "an allowed version is not chosen");
            continue;
        }
        fuzz_check(!chosen.yanked && normalize_name(chosen.name) == normalize_name(packages[i].name) &&
                       version_satisfies_constraint(chosen.version, constraint),
                   "the chosen version is not allowed", chosen.version);
        // Text parts compare as text and numbers as numbers, which is no
        // order over mixed versions; over numeric ones it is.
        std::vector<const RegistryPackage*> allowed;
        // One non-numeric part in any allowed version turns the ordering check off for this name.
        // The versions 1.9 and 1.10 are compared, but adding 1.beta to the allowed ones skips the
        // comparison.
        bool numeric = true;
        for (const RegistryPackage& p : packages) {
            if (p.yanked || normalize_name(p.name) != normalize_name(packages[i].name) ||
                !version_satisfies_constraint(p.version, constraint))
                continue;
            allowed.push_back(&p);
            for (const std::string& part : version_parts(p.version)) numeric = numeric && version_part_is_number(part);
        }
        if (!numeric) continue;
        // A result of 1 means the first version is the higher one. Equal versions pass, so it does
        // not matter which of two equal records was chosen.
        for (const RegistryPackage* p : allowed)
            fuzz_check(compare_versions(p->version, chosen.version) != 1, "a higher allowed version is passed over");
    }
}

// --- advisories and reports -------------------------------------------------

auto advisory_fields(const RegistryAdvisory& a) {
    // The tuple holds references into the record, so the record must outlive it. Both uses compare
    // two tuples within a single expression.
    return std::tie(a.id, a.name, a.version, a.severity, a.status, a.title, a.description, a.url, a.created_by,
                    a.created_at, a.updated_at);
}

void check_advisories(std::string_view text) {
    const InProject project;
    const std::vector<RegistryAdvisory> list = parse_registry_advisories(text);
    // The output and return values are not examined. The loop only runs the formatting code over
    // whatever the parser accepted.
    for (const RegistryAdvisory& a : list) {
        std::ostringstream out;
        write_registry_advisory_json_object(out, a, "  ");
        std::string action;
        (void)registry_advisory_next_action(a, action);
        (void)registry_advisory_target_text(a);
    }
    // The path is relative and resolves inside the scratch project, because InProject is alive for
    // the whole function and has already created the registry folder.
    const fs::path file = "registry/advisories.json";
    fuzz_check(write_registry_advisories(file, list), "advisories write failed");
    const std::string again = read_all(file);
    std::error_code ec;
    fs::remove(file, ec);
    const std::vector<RegistryAdvisory> back = parse_registry_advisories(again);
    bool same = back.size() == list.size();
    for (std::size_t i = 0; same && i < back.size(); ++i) same = advisory_fields(back[i]) == advisory_fields(list[i]);
    fuzz_check(same, "advisories do not read back", again);
}

void check_reports(std::string_view text) {
    const InProject project;
    const std::vector<RegistryReport> before = parse_registry_reports(text);
    for (const RegistryReport& r : before) {
        std::ostringstream out;
        write_registry_report_json_object(out, r, "  ");
    }
    // Filing a report keeps every report the file held.
    const fs::path file = "registry/reports.json";
    std::error_code ec;
    // A file left from an earlier input is removed first, so an empty text really means that no
    // reports file exists.
    fs::remove(file, ec);
    if (!text.empty()) put(file, text);
    std::string id, error;
    fs::path written;
    const bool appended = append_local_registry_report("pkg", "1.0.0", "fuzz", id, written, error);
    const std::string after = read_all(file);
    fs::remove(file, ec);
    if (!appended) {
        // The comparison is byte for byte, so a refusal may not even rewrite the file with
        // equivalent contents.
        fuzz_check(after == text, "a refused report changed the file");
        return;
    }
    // A file without the key is replaced, and the entry goes before the
    // last ']', which must close the array, after every record, for the
    // rule to hold.
    const std::size_t close = text.rfind(']');
    if (text.find("\"reports\"") == npos || text.find_first_not_of(" \t\r\n}", close + 1) != npos) return;
    bool records_before = true;
    for_each_id_record(text, [&](std::string_view object, const std::string&) {
        // The pointer difference is the record's offset, which works because each object is a view
        // into text. In {"reports":[{"id":"a"}]} the record starts at 12 and is 10 bytes long, so
        // it ends at 22, exactly where the last ']' stands, and passes.
        records_before = records_before && static_cast<std::size_t>(object.data() - text.data()) + object.size() <= close;
    });
    if (!records_before) return;
    // Multisets ignore order but count repeats, so losing one of two reports with the same id is
    // noticed. The id returned by the append is added to the expected side.
    std::multiset<std::string> ids_before, ids_after;
    for (const RegistryReport& r : before) ids_before.insert(r.id);
    for (const RegistryReport& r : parse_registry_reports(after)) ids_after.insert(r.id);
    ids_before.insert(id);
    fuzz_check(ids_before == ids_after, "filing a report loses or changes reports", after);
}

// --- yanks ------------------------------------------------------------------

auto yank_fields(const RegistryYankRecord& r) { return std::tie(r.name, r.version, r.reason, r.by, r.at); }

void check_yanks(std::string_view text) {
    const std::map<std::string, RegistryYankRecord> yanks = parse_registry_yanks(text);
    // A record is stored under a key that must name it again; the ones the
    // reader itself would take from that key are written back.
    std::map<std::string, RegistryYankRecord> keyed;
    for (const auto& [key, record] : yanks) {
        // This holds for every record the parser returns, including those the filter below leaves
        // out of the round trip.
        fuzz_check(key == registry_yank_key(record.name, record.version), "a yank is stored under another key", key);
        const PackageRef ref = parse_package_ref(key);
        if (!ref.name.empty() && !ref.version.empty() && ref.version != "latest" && ref.name == record.name &&
            ref.version == record.version)
            keyed[key] = record;
    }
    const std::map<std::string, RegistryYankRecord> back = parse_registry_yanks(registry_yanks_text(keyed));
    bool same = back.size() == keyed.size();
    // Both maps iterate in key order, so they can be walked side by side. Since same is false when
    // the sizes differ, b cannot run past its end.
    for (auto a = back.cbegin(), b = keyed.cbegin(); same && a != back.end(); ++a, ++b)
        same = a->first == b->first && yank_fields(a->second) == yank_fields(b->second);
    fuzz_check(same, "yank records do not read back", registry_yanks_text(keyed));
}

// --- statistics -------------------------------------------------------------

void check_stats(std::string_view text) {
    // The try block spans the whole check, so a RegexError from any of these calls ends the input
    // quietly.
    try {
        (void)json_number_items(text);
        const std::vector<PackageCount> counts = json_number_map(text, "downloads");
        const std::vector<DailyRegistryCount> daily = json_daily_number_map(text, "daily");
        // Equal neighbouring days are allowed. Starting at 1 lets an empty list and a single row
        // pass without a comparison.
        for (std::size_t i = 1; i < daily.size(); ++i)
            fuzz_check(daily[i - 1].day >= daily[i].day, "daily rows are not latest first");
        std::ostringstream out;
        write_registry_count_array(out, counts, "", 0);
        write_registry_daily_array(out, daily, "a");
        (void)registry_last_publish(text);
        // The counts, written as an object again, read back.
        std::string again = "{\"downloads\": {";
        for (std::size_t i = 0; i < counts.size(); ++i)
            again += (i ? ", " : "") + json_quote(counts[i].first) + ": " + std::to_string(counts[i].second);
        again += "}}";
        // The comparison covers names, numbers and order. With no counts the text is {"downloads":
        // {}}, which must give an empty list again.
        fuzz_check(json_number_map(again, "downloads") == counts, "counts do not read back", again);
    } catch (const ZevoStd::RegexError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte, and the size - 1 below would wrap around.
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The remainder is 0 to 6, and 6 reaches the default case. A first byte of 'a' is 97, which
    // leaves 6 and runs the statistics; 'e' is 101, which leaves 3 and runs the advisories.
    switch (data[0] % 7) {
        case 0: check_manifest(text); break;
        case 1: check_lock(text); break;
        case 2: check_index(text); break;
        case 3: check_advisories(text); break;
        case 4: check_reports(text); break;
        case 5: check_yanks(text); break;
        default: check_stats(text); break;
    }
    return 0;
}
