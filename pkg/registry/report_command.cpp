// zevopkg report: files an abuse report against a package or one of its
// versions, with the HTTP registry or in the local folder's reports.json.
#include <filesystem>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_specs.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "registry/command_words.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"
#include "registry/registry_records.h"
#include "registry/registry_reports.h"
#include "registry/registry_text.h"

namespace ZevoPkg {

namespace {

// Prints the message and gives exit status 1, so a check can end the command in one return.
int fail(const std::string& message) {
    err(message);
    return 1;
}

}  // namespace

// Checks all the input before anything is sent or written. A configured registry URL then decides
// the target: with one, the report is posted and the function returns inside that branch, even on
// failure, so the local file is never a fallback.
int cmd_report(const Args& args) {
    bool json = false;
    std::vector<std::string> words;
    const int early =
        read_command_words(args, "Usage: zevopkg report <name[@version]> <reason> [--json]\n", json, words);
    // Zero or more is already the exit status; a negative value lets the command go on.
    if (early >= 0) return early;
    if (words.empty() || words[0].empty()) return fail("report requires package name or name@version");
    // Every word after the first belongs to the reason, so it needs no quotes. The minimum below
    // is in bytes and measured on the text that safe_report_reason returns: if that leaves it
    // unchanged, "bad code" (8) passes and "spammer" (7) does not.
    const std::string reason = safe_report_reason(join_vector_args(words, 1));
    if (reason.size() < 8) return fail("report reason must be at least 8 characters");
    const PackageRef ref = parse_package_ref(words[0]);
    if (ref.name.empty()) return fail("invalid package name");
    // "latest" is reported as the package without a version, so the label for foo@latest is plain
    // foo.
    const std::string version = ref.version == "latest" ? "" : ref.version;
    const std::string label = ref.name + (version.empty() ? "" : "@" + version);

    const std::string url = registry_url();
    if (!url.empty()) {
        const std::string token = registry_token();
        const std::string body = compact_string_object({{"name", ref.name},
                                                        {"version", version},
                                                        {"reason", reason},
                                                        {"source", "zevopkg"}}) +
                                 "\n";
        std::string answer;
        if (!http_post_json(url + "/api/report", body, token, answer))
            return fail("HTTP registry report failed at " + url + "/api/report");
        const std::string id = manifest_field(answer, "id", "");
        if (json) {
            // When the answer names no reporter, the value is derived from whether a token was
            // there to send.
            std::string reporter = manifest_field(answer, "reporter", "");
            if (reporter.empty()) reporter = token.empty() ? "anonymous" : "authenticated";
            write_registry_report_submit_json("http", url, ref, version, reason, id, reporter, "open");
        } else {
            ok("reported " + label + (id.empty() ? "" : " id=" + id));
        }
        return 0;
    }

    std::string id, error;
    std::filesystem::path file;
    // The call fills id and file for the output below, or error when it fails.
    if (!append_local_registry_report(ref.name, version, reason, id, file, error)) return fail(error);
    if (json) {
        write_registry_report_submit_json("local", path_to_generic_utf8(file), ref, version, reason, id, "local-cli",
                                          "open");
    } else {
        ok("reported " + label + " -> " + path_to_generic_utf8(file));
    }
    return 0;
}

}  // namespace ZevoPkg
