// zevopkg review-report: sets the review state of an abuse report on the
// HTTP registry (an administrator's token); a local folder has no reviews.
#include <iostream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "registry/command_words.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"
#include "registry/registry_records.h"
#include "registry/registry_reports.h"
#include "registry/registry_text.h"

namespace ZevoPkg {

namespace {

// Prints the message and gives exit status 1 for the caller to return.
int fail(const std::string& message) {
    err(message);
    return 1;
}

// Shared by the word reader and the check for missing words, so both show the same text.
constexpr const char* kUsage = "Usage:\n  zevopkg review-report <id> <open|reviewing|dismissed|actioned> [note] [--json]\n";

}  // namespace

// Takes the id, the status and an optional note, in that order, and checks the first two before
// the request goes out. The exit status is 0 only for help or once the post has succeeded.
int cmd_review_report(const Args& args) {
    bool json = false;
    std::vector<std::string> words;
    const int early = read_command_words(args, kUsage, json, words);
    if (early >= 0) return early;
    if (words.size() < 2) {
        std::cout << kUsage;
        return 1;
    }
    const std::string url = registry_url();
    if (url.empty()) return fail("review-report requires ZEVO_REGISTRY_URL");
    const std::string& id = words[0];
    // The id is also printed as typed in the success line, which a line break would split in two.
    if (id.empty() || id.find_first_of("\"\r\n") != std::string::npos) return fail("review-report requires a valid id");
    const std::string& status = words[1];
    if (!word_is_one_of(status, {"open", "reviewing", "dismissed", "actioned"}))
        return fail("review-report status must be open, reviewing, dismissed, or actioned");
    // The note may be missing: with just two words it is built from nothing and still sent as a
    // member. Unlike the reason of a new report it has no minimum length.
    const std::string note = safe_report_reason(join_vector_args(words, 2));

    const std::string body = compact_string_object({{"id", id}, {"status", status}, {"note", note}}) + "\n";
    std::string answer;
    if (!http_post_json(url + "/api/reports/review", body, registry_token(), answer))
        return fail("HTTP registry report review failed at " + url +
                    "/api/reports/review; set ZEVO_REGISTRY_TOKEN to an admin token");
    // The plain output repeats the id and status that were typed and does not look at the answer.
    if (!json) {
        ok("reviewed report " + id + " -> " + status);
        return 0;
    }
    std::cout << "{\n  \"schema\": \"zevo.registry.review_report.v1\",\n  \"ok\": true,\n  \"report\": ";
    const std::vector<RegistryReport> reports = parse_registry_reports(answer);
    // An answer without a readable report does not undo the success: "report" becomes null, "ok"
    // stays true and the exit status is 0.
    if (reports.empty()) {
        std::cout << "null";
    } else {
        write_registry_report_json_object(std::cout, reports.front(), "  ");
    }
    std::cout << "\n}\n";
    return 0;
}

}  // namespace ZevoPkg
