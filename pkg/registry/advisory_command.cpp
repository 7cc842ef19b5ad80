// zevopkg advisory: records a security advisory for a package or one of its
// versions, in the HTTP registry or the local folder's advisories.json.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/folder_names.h"
#include "core/dependency_specs.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/text.h"
#include "core/versions.h"
#include "core/whole_files.h"
#include "registry/advisories.h"
#include "registry/command_words.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"
#include "registry/registry_lock.h"
#include "registry/registry_records.h"
#include "registry/registry_text.h"

namespace ZevoPkg {

namespace {

namespace fs = std::filesystem;

// Counted in bytes. A longer URL is cut to this size, not refused.
constexpr std::size_t kUrlLimit = 500;

int fail(const std::string& message) {
    err(message);
    return 1;
}

// The arguments checked and filled in: the record without id and times.
int read_advisory_words(const Args& args, RegistryAdvisory& a, bool& json) {
    // Set before the words are read, so that --status can replace it.
    a.status = "active";
    // The words in order: package, severity, title, and from the fourth on the description.
    std::vector<std::string> positional;
    const int early = read_option_words(
        args,
        {{"--severity", "advisory --severity requires a value", &a.severity},
         {"--status", "advisory --status requires a value", &a.status},
         {"--title", "advisory --title requires a value", &a.title},
         {"--description", "advisory --description requires a value", &a.description},
         {"--url", "advisory --url requires a value", &a.url}},
        "Usage: zevopkg advisory <name[@version]> [severity] [title] [description...] [--severity "
        "low|moderate|high|critical] [--status active|resolved|dismissed] [--title text] [--description text] "
        "[--url URL] [--json]\n",
        json, [&](const std::string& word) {
            positional.push_back(word);
            return 0;
        });
    if (early >= 0) return early;
    if (positional.empty()) return fail("advisory requires package name or name@version");

    // Option values are normalised first, and positional words then fill only what is still empty,
    // so an option wins over its word. For example, the words foo, high, "Bad parser" and "crashes
    // on input" give severity high, that title and that description.
    a.severity = lowercase_copy(a.severity);
    a.status = lowercase_copy(a.status);
    a.title = safe_report_reason(a.title);
    a.description = safe_report_reason(a.description);
    a.url = safe_report_reason(a.url);
    if (a.url.size() > kUrlLimit) a.url.resize(kUrlLimit);
    // The positions are fixed: when --severity was given the second word is left unused, and the
    // title is still taken from the third.
    if (a.severity.empty() && positional.size() > 1) a.severity = lowercase_copy(positional[1]);
    if (a.title.empty() && positional.size() > 2) a.title = safe_report_reason(positional[2]);
    if (a.description.empty()) a.description = safe_report_reason(join_vector_args(positional, 3));

    // An empty severity is not in the list, so leaving it out is refused as well.
    if (!word_is_one_of(a.severity, {"low", "moderate", "high", "critical"}))
        return fail("advisory --severity must be low, moderate, high, or critical");
    if (!word_is_one_of(a.status, {"active", "resolved", "dismissed"}))
        return fail("advisory --status must be active, resolved, or dismissed");
    // Both lengths are measured in bytes, on the text that safe_report_reason returned and not on
    // what was typed.
    if (a.title.size() < 4) return fail("advisory title must be at least 4 characters");
    if (a.description.size() < 8) return fail("advisory description must be at least 8 characters");
    if (a.url.find_first_of("\"\r\n") != std::string::npos)
        return fail("advisory --url must not contain quotes or newlines");
    const PackageRef ref = parse_package_ref(positional[0]);
    if (ref.name.empty()) return fail("invalid package name");
    a.name = ref.name;
    // With "latest" the version stays empty, which makes the advisory apply to every version of
    // the package.
    if (ref.version != "latest") {
        // A range could not work as a stored version: advisory_matches_filter compares versions as
        // exact text, so it would match no installed one.
        if (is_version_range_spec(ref.version))
            return fail("advisory requires a concrete package version when @version is used");
        a.version = ref.version;
    }
    return -1;
}

// The created advisory as the registry answers it; false when the POST
// failed.
bool create_over_http(const std::string& url, const RegistryAdvisory& sent, RegistryAdvisory& created) {
    // Neither id nor creator nor times are sent; they are taken from the registry's answer when it
    // holds a record.
    const std::string body = compact_string_object({{"name", sent.name},
                                                    {"version", sent.version},
                                                    {"severity", sent.severity},
                                                    {"status", sent.status},
                                                    {"title", sent.title},
                                                    {"description", sent.description},
                                                    {"url", sent.url}}) +
                             "\n";
    std::string answer;
    if (!http_post_json(url + "/api/advisories", body, registry_token(), answer)) return false;
    const std::vector<RegistryAdvisory> answered = parse_registry_advisories(answer);
    if (!answered.empty()) {
        created = answered.front();
    } else {
        // The POST succeeded, so an answer without a readable record still counts as created. The
        // sent fields are reported with the id found in the answer, or an empty one.
        created = sent;
        created.id = manifest_field(answer, "id", "");
    }
    return true;
}

}  // namespace

// Checks the arguments, then creates the advisory over HTTP if a registry URL is set and in the
// local folder otherwise. Both branches set created and leave source and registry describing where
// it went, so the output at the end is shared.
int cmd_advisory(const Args& args) {
    RegistryAdvisory a;
    bool json = false;
    const int early = read_advisory_words(args, a, json);
    if (early >= 0) return early;

    std::string source = "http";
    std::string registry = registry_url();
    RegistryAdvisory created;
    if (!registry.empty()) {
        if (!create_over_http(registry, a, created))
            return fail("HTTP registry advisory creation failed at " + registry +
                        "/api/advisories; set ZEVO_REGISTRY_TOKEN to an admin token");
    } else {
        const fs::path root = registry_root();
        std::error_code ec;
        // Both are joined into the folder probed below.
        if (!is_plain_folder_name(a.name))
            return fail("refusing to record advisory: " + not_plain_folder_name("package name", a.name));
        if (!a.version.empty() && !is_plain_folder_name(a.version))
            return fail("refusing to record advisory: " + not_plain_folder_name("version", a.version));
        // The error_code form does not throw on a file system error; such a folder counts as not
        // found.
        if (!fs::is_directory(root / a.name, ec)) return fail("advisory package not found: " + a.name);
        // advisories.json is read and replaced under the lock: a concurrent
        // advisory would otherwise write over this one.
        RegistryLock lock;
        // The lock object belongs to the enclosing block and so outlives the read, the append and
        // the write below.
        if (std::string why; !lock.acquire(root, why)) return fail(why);
        if (!a.version.empty() && !fs::exists(root / a.name / a.version / "package.zevobundle.json", ec))
            return fail("advisory package version not found: " + a.name + "@" + a.version);
        // Has to precede local_advisory_id, which works the creation time into the id.
        a.created_at = a.updated_at = utc_timestamp_now();
        a.created_by = "local-admin";
        a.id = local_advisory_id(a);
        const fs::path file = root / "advisories.json";
        // The whole file is rebuilt from the parsed records, so only the fields RegistryAdvisory
        // knows survive a rewrite. The place of the new record does not matter, as the writer
        // sorts.
        std::vector<RegistryAdvisory> stored = parse_registry_advisories(read_all(file));
        stored.push_back(a);
        if (!write_registry_advisories(file, std::move(stored)))
            return fail("failed to write " + path_to_generic_utf8(file));
        source = "local";
        registry = path_to_generic_utf8(file);
        created = a;
    }
    if (json) {
        write_registry_advisory_submit_json(source, registry, created);
    } else {
        ok("created registry advisory " + created.id + " for " + created.name +
           (created.version.empty() ? "" : "@" + created.version));
    }
    return 0;
}

}  // namespace ZevoPkg
