// zevopkg recover-token: one POST to /api/tokens/recover, authorised by the
// recovery code alone, so no bearer token goes with it.
#include "registry/token_recovery.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"

namespace ZevoPkg {

namespace {

// Printed with status 0 when help is asked for, and with status 1 when the number of words is
// wrong.
constexpr const char* kUsage =
    "Usage:\n  zevopkg recover-token <user> --secrets-file <file|-> [--json report.json]\n"
    "  zevopkg recover-token <user> <recovery-code> [new-token] [--json report.json]\n";

// The recovery code on the first line of the file (or of standard input
// for "-") and the new token, when wanted, on the second: there no other
// user sees them, as `ps` shows every command line. False when the source
// cannot be read.
bool read_secret_lines(const std::string& source, std::string& code, std::string& token) {
    std::string text;
    if (source == "-") {
        std::ostringstream in;
        in << std::cin.rdbuf();
        text = in.str();
    } else {
        text = read_all(source);
    }
    // An empty source counts as unreadable, since it cannot hold a code.
    if (text.empty()) return false;
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // Reads no more than three lines, of which the first two are used. The size test stands before
    // getline, so no further line is taken once three are held.
    for (std::string line; lines.size() < 3 && std::getline(stream, line);) {
        // Files with CRLF line ends leave a CR on each line, and cli_secret_safe would refuse the
        // code for it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // A blank first line gives an empty code, which the command refuses later; lines are not
    // shifted up to fill the gap.
    code = lines.empty() ? "" : lines[0];
    token = lines.size() > 1 ? lines[1] : "";
    return true;
}

// The words are JSON literals and go into the report without quotes.
const char* yes_no(bool value) { return value ? "true" : "false"; }

// Prints to standard output just the values the registry returned; an empty one gets no line at
// all.
void show_secrets(const std::string& token, const std::string& code) {
    std::string lines;
    if (!token.empty()) lines += "token: " + token + "\n";
    if (!code.empty()) lines += "recoveryCode: " + code + "\n";
    std::cout << lines;
}

}  // namespace

// Both ends of the range are accepted, and the size is in bytes, so a letter outside ASCII counts
// more than once in UTF-8. Empty text fails on length, which is why a caller with an optional
// value has to test for empty first.
bool cli_secret_safe(std::string_view text) {
    return text.size() >= 8 && text.size() <= 256 && text.find_first_of("\"\r\n") == std::string_view::npos;
}

// Reads the words, checks every input, and only then makes the single request, because a
// successful recovery replaces the old token and code and cannot simply be repeated with the same
// code.
int cmd_recover_token(const Args& args) {
    std::string report, secrets;
    bool from_file = false;
    std::vector<std::string> words;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--json") {
            if (i + 1 >= args.size()) {
                err("recover-token --json requires an output path");
                return 1;
            }
            report = args[++i];
        } else if (word.rfind("--json=", 0) == 0) {
            // Seven is the length of "--json=", so "--json=out.json" gives "out.json" and a bare
            // "--json=" is refused as having no path.
            report = word.substr(7);
            if (report.empty()) {
                err("recover-token --json requires an output path");
                return 1;
            }
        } else if (word == "--secrets-file") {
            if (i + 1 >= args.size()) {
                err("recover-token --secrets-file requires a file path or -");
                return 1;
            }
            secrets = args[++i];
            // The flag, not the path text, decides which usage form applies, so even an empty path
            // selects the file form.
            from_file = true;
        } else if (word == "--help" || word == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            words.push_back(word);
        }
    }
    // With a secrets file the user is the one plain word allowed; otherwise there are two or
    // three: user, code and perhaps a new token. A code typed beside --secrets-file makes two
    // words and is refused, so the code never has two sources.
    if (from_file ? words.size() != 1 : words.size() != 2 && words.size() != 3) {
        std::cout << kUsage;
        return 1;
    }
    const std::string& user = words[0];
    std::string code = from_file ? "" : words[1];
    std::string token = !from_file && words.size() == 3 ? words[2] : "";
    // Fills code and token from the source; in the other form both already hold the typed words.
    // From here on the two forms are treated alike.
    if (from_file && !read_secret_lines(secrets, code, token)) {
        err("recover-token cannot read the recovery code from " + (secrets == "-" ? std::string("standard input") : secrets));
        return 1;
    }

    const std::string url = registry_url();
    if (url.empty()) {
        err("recover-token requires ZEVO_REGISTRY_URL");
        return 1;
    }
    if (user.empty() || user.find_first_of("\"\r\n") != std::string::npos) {
        err("recover-token requires a valid user");
        return 1;
    }
    if (!cli_secret_safe(code)) {
        err("recover-token requires a valid recovery code");
        return 1;
    }
    // An empty token means none was proposed and is allowed; the length rule applies just to one
    // that was given.
    if (!token.empty() && !cli_secret_safe(token)) {
        err("new token must be 8-256 chars and must not contain quotes or newlines");
        return 1;
    }

    // The token member is added only when one was proposed, so the registry can tell "no wish"
    // from a value. For user ana without a token the body holds just "user" and "recoveryCode".
    std::string body = "{\"user\":" + json_quote(user) + ",\"recoveryCode\":" + json_quote(code);
    if (!token.empty()) body += ",\"token\":" + json_quote(token);
    body += "}\n";
    const std::string endpoint = url + "/api/tokens/recover";
    std::string answer;
    // The account proves itself by the recovery code: ZEVO_REGISTRY_TOKEN
    // stays out of this request, and the code goes nowhere a redirect points.
    if (!http_post_json(endpoint, body, "", answer, true)) {
        err("HTTP registry token recovery failed at " + endpoint);
        return 1;
    }
    // A field the answer lacks becomes empty text, which the report shows as false and
    // show_secrets passes over.
    const std::string new_token = manifest_field(answer, "token", "");
    const std::string new_code = manifest_field(answer, "recoveryCode", "");

    // The report says whether secrets were supplied or returned but holds none of them, so the
    // file can be kept without exposing the account.
    if (!report.empty()) {
        const std::string document = "{\n  \"schema\": \"zevo.registry.recover_token.v1\",\n  \"user\": " +
                                     json_quote(user) + ",\n  \"registry_url\": " + json_quote(url) +
                                     ",\n  \"passed\": true,\n  \"requested_token_supplied\": " +
                                     yes_no(!token.empty()) + ",\n  \"token_returned\": " +
                                     yes_no(!new_token.empty()) + ",\n  \"recovery_code_returned\": " +
                                     yes_no(!new_code.empty()) + "\n}\n";
        if (!try_write_all(report, document)) {
            err("failed to write recover-token JSON report: " + path_to_generic_utf8(report));
            // The registry has already replaced the token and the code:
            // these lines are their only copy.
            show_secrets(new_token, new_code);
            return 1;
        }
        ok("recover-token report written: " + path_to_generic_utf8(report));
    }
    ok("recovered registry token for " + user);
    show_secrets(new_token, new_code);
    return 0;
}

}  // namespace ZevoPkg
