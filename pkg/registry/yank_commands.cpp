// zevopkg yank, unyank and yanks: mark a published version withdrawn, take
// the mark away, list the marks; on an HTTP registry through its API, on a
// local folder through yanks.json and a rebuilt index.
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_specs.h"
#include "core/folder_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/name_flag_options.h"
#include "core/text.h"
#include "core/versions.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/registry_index.h"
#include "registry/registry_listing.h"
#include "registry/registry_location.h"
#include "registry/registry_lock.h"
#include "registry/registry_text.h"
#include "registry/registry_yanks.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The outcome that http_yank or local_yank fills in and cmd_yank_common prints. The caller sets
// name, version and the cleaned reason first. After an unyank that ends with the mark gone,
// reason, by and at are all empty.
struct YankResult {
    std::string source, name, version;
    bool yanked = false;
    std::string reason, by, at;
};

// Reached after a zero status alone, which is why "ok" is a fixed true; a failure is reported
// through err and produces no JSON.
void write_yank_result_json(const YankResult& r) {
    std::cout << "{\n  \"schema\": \"zevo.registry.yank.v1\",\n  \"ok\": true,\n  \"source\": " << json_quote(r.source)
              << ",\n  \"name\": " << json_quote(r.name) << ",\n  \"version\": " << json_quote(r.version)
              << ",\n  \"yanked\": " << (r.yanked ? "true" : "false") << ",\n  \"reason\": " << json_quote(r.reason)
              << ",\n  \"by\": " << json_quote(r.by) << ",\n  \"at\": " << json_quote(r.at) << "\n}\n";
}

// Sends the request and then takes the result from the answer, so r describes the state the
// registry reports. The word parameter serves the error text; the unyank flag decides the "yanked"
// value sent, which is false for an unyank.
int http_yank(const std::string& url, const std::string& word, bool unyank, YankResult& r) {
    const std::string body = "{\"name\":" + json_quote(r.name) + ",\"version\":" + json_quote(r.version) +
                             ",\"reason\":" + json_quote(r.reason) + ",\"yanked\":" + (unyank ? "false" : "true") + "}\n";
    std::string answer;
    if (!http_post_json(url + "/api/yank", body, registry_token(), answer)) {
        err("HTTP registry " + word + " failed at " + url + "/api/yank; set ZEVO_REGISTRY_TOKEN to an admin token");
        return 1;
    }
    r.source = "http";
    // The requested state is the fallback here, so an answer without the field counts as having
    // done what was asked.
    r.yanked = json_bool_field_near(answer, "yanked", !unyank);
    if (r.yanked) {
        r.reason = manifest_field(answer, "reason", r.reason);
        r.by = manifest_field(answer, "by", "");
        r.at = manifest_field(answer, "at", "");
    } else {
        // A reason typed with an unyank is still sent in the body, but it describes no remaining
        // mark and is dropped from the result.
        r.reason.clear();
    }
    return 0;
}

int local_yank(bool unyank, YankResult& r) {
    const fs::path root = registry_root();
    // Name and version both become folder names below root, so they are checked before the first
    // lookup. Joining an absolute path with / would discard root altogether.
    if (!is_plain_folder_name(r.name)) {
        err("refusing to " + std::string(unyank ? "unyank" : "yank") + ": " + not_plain_folder_name("package name", r.name));
        return 1;
    }
    if (!is_plain_folder_name(r.version)) {
        err("refusing to " + std::string(unyank ? "unyank" : "yank") + ": " + not_plain_folder_name("version", r.version));
        return 1;
    }
    // The version is looked up, and yanks.json read and replaced, under the
    // lock, so a concurrent yank or publish cannot write over this one.
    auto missing = [&] { return !fs::exists(root / r.name / r.version / "package.zevobundle.json"); };
    // This first test spares a mistyped version the lock. It proves nothing about later moments,
    // so the same test runs again once the lock is held.
    if (missing()) {
        err("package version not found: " + r.name + "@" + r.version);
        return 1;
    }
    // The lock object lives until the function returns, so the index rebuild further down falls
    // within its lifetime as well as the change to yanks.json.
    RegistryLock lock;
    if (std::string why; !lock.acquire(root, why)) {
        err(why);
        return 1;
    }
    if (missing()) {
        err("package version not found: " + r.name + "@" + r.version);
        return 1;
    }
    const fs::path file = root / "yanks.json";
    std::map<std::string, RegistryYankRecord> yanks = parse_registry_yanks(read_all(file));
    const std::string key = registry_yank_key(r.name, r.version);
    if (unyank) {
        // Erasing a key that is not there does nothing, so unyanking a version without a mark
        // still rewrites the file, rebuilds the index and succeeds.
        yanks.erase(key);
        r.reason.clear();
    } else {
        r.by = "local-admin";
        r.at = utc_timestamp_now();
        // Yanking a version again replaces its record, so the newest reason and time stand and the
        // earlier ones are lost.
        yanks[key] = {r.name, r.version, r.reason, r.by, r.at};
    }
    if (!try_write_all(file, registry_yanks_text(yanks))) {
        err("failed to write " + path_to_generic_utf8(file));
        return 1;
    }
    // The rebuild is given none of the new state, so yanks.json has to be on disk first. If the
    // rebuild fails, the mark has already been changed there; running the same command again
    // repeats both steps.
    if (write_registry_index() != 0) {
        err("failed to rebuild registry index");
        return 1;
    }
    r.source = "local";
    r.yanked = !unyank;
    return 0;
}

}  // namespace

int cmd_yank_common(const Args& args, bool unyank) {
    const std::string word = unyank ? "unyank" : "yank";
    bool json = false;
    std::vector<std::string> words;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << (unyank ? "Usage: zevopkg unyank <name@version> [reason] [--json]\n"
                                 : "Usage: zevopkg yank <name@version> <reason> [--json]\n");
            return 0;
        } else {
            words.push_back(a);
        }
    }
    if (words.empty()) {
        err(word + " requires name@version");
        return 1;
    }
    YankResult r;
    r.reason = safe_report_reason(join_vector_args(words, 1));
    // The length is tested on the cleaned text, so characters that cleaning removes do not count
    // towards the four. An unyank may go without a reason.
    if (!unyank && r.reason.size() < 4) {
        err("yank reason must be at least 4 characters");
        return 1;
    }
    const PackageRef ref = parse_package_ref(words[0]);
    // A mark belongs to one published version, so a missing version, "latest" and a range such as
    // one covering several releases are refused instead of being resolved to something the user
    // did not name.
    if (ref.name.empty() || ref.version.empty() || ref.version == "latest" || is_version_range_spec(ref.version)) {
        err(word + " requires a concrete name@version");
        return 1;
    }
    r.name = ref.name;
    r.version = ref.version;
    const std::string url = registry_url();
    // An empty registry URL selects the local folder. Either path leaves its result in r and has
    // already printed its own error when the status is not zero.
    if (const int status = url.empty() ? local_yank(unyank, r) : http_yank(url, word, unyank, r); status != 0)
        return status;
    if (json) {
        write_yank_result_json(r);
    } else {
        ok((r.yanked ? "yanked " : "unyanked ") + r.name + "@" + r.version);
    }
    return 0;
}

// Reads the listing from whichever registry is in use and filters it here, so both kinds of
// registry share the same matching and output. A status of zero or more from the option reader
// ends the command; a negative one lets it go on.
int cmd_yanks(const Args& args) {
    std::string filter;
    bool json = false;
    if (const int status = read_name_flag_options(
            args, {"Usage: zevopkg yanks [name] [--json]", "yanks accepts at most one package name plus --json"}, filter,
            json);
        status >= 0)
        return status;
    filter = normalize_name(filter);
    std::string text;
    bool http = false;
    if (!read_registry_listing("yanks", text, http)) return 1;
    // An empty listing means that nothing is yanked, so the parser is handed an empty object in
    // its place.
    if (text.empty()) text = "{\"yanked\":{}}";
    std::vector<RegistryYankRecord> listed;
    for (auto& [key, record] : parse_registry_yanks(text)) {
        // Both sides are normalized before comparing, so a filter matches whatever spelling the
        // record uses. The record itself keeps its own spelling for output.
        if (filter.empty() || normalize_name(record.name) == filter) listed.push_back(record);
    }
    if (json) {
        std::cout << "{\n  \"schema\": \"zevo.registry.yanks.v1\",\n  \"source\": \"" << (http ? "http" : "local")
                  << "\",\n  \"query\": " << json_quote(filter) << ",\n  \"count\": " << listed.size()
                  << ",\n  \"yanks\": [\n";
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const RegistryYankRecord& y = listed[i];
            // The separator goes before each entry but the first, which leaves no trailing comma;
            // the newline after the last entry is added below when there was one.
            std::cout << (i ? ",\n" : "") << "    {\n      \"name\": " << json_quote(y.name)
                      << ",\n      \"version\": " << json_quote(y.version) << ",\n      \"reason\": " << json_quote(y.reason)
                      << ",\n      \"by\": " << json_quote(y.by) << ",\n      \"at\": " << json_quote(y.at) << "\n    }";
        }
        std::cout << (listed.empty() ? "" : "\n") << "  ]\n}\n";
        return 0;
    }
    std::cout << "Yanked packages\n";
    if (listed.empty()) std::cout << "  none\n";
    for (const RegistryYankRecord& y : listed) {
        std::cout << "  " << y.name << "@" << y.version;
        if (!y.by.empty()) std::cout << " by " << y.by;
        if (!y.at.empty()) std::cout << " at " << y.at;
        if (!y.reason.empty()) std::cout << "  " << compact_reason(y.reason);
        std::cout << '\n';
    }
    return 0;
}

}  // namespace ZevoPkg
