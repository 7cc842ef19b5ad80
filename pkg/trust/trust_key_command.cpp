// zevopkg trust-key: stores a PEM public key under its key id's file name,
// in the trusted key folder or the user's own key store.
#include <filesystem>
#include <iostream>
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/digests.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/one_word_options.h"
#include "core/whole_files.h"
#include "trust/trusted_keys.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Returns the exit status, so a refusal is printed and returned in one statement.
int fail(const std::string& message) {
    err(message);
    return 1;
}

}  // namespace

int cmd_trust_key(const Args& args) {
    std::string report, key_id, key_path;
    int positional = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        // Options are tried first, so --json and its path are not counted as positional words and
        // may stand before, between or after them.
        const int taken = take_report_option(args, i, report, "trust-key --json requires an output path");
        if (taken < 0) return 1;
        if (taken > 0) continue;
        const std::string& word = args[i];
        // Help ends the command at once with status 0, before any key is read or stored.
        if (word == "--help" || word == "-h") {
            std::cout << "Usage:\n  zevopkg trust-key <key-id> <public-key.pem> [--json report.json]\n";
            return 0;
        }
        // positional counts the words taken so far: at 0 the next word is the key id, at 1 the key
        // path, and at 2 a further word is refused.
        if (positional == 2) return fail("trust-key accepts one key id, one public key path, and optional --json");
        (positional++ == 0 ? key_id : key_path) = word;
    }
    if (positional < 2) return fail("trust-key requires a key id and public key path");
    const std::string shown_key = path_to_generic_utf8(key_path);
    // Read once: the same bytes are checked, stored and hashed for the report, so a file that
    // changes meanwhile cannot put unchecked content in the store.
    const std::string content = read_all(key_path);
    if (content.empty()) return fail("public key file not found or empty: " + shown_key);
    if (!looks_like_public_key(content)) return fail("public key file does not look like a PEM public key: " + shown_key);
    // A key store may be shared or served: a private key must never reach
    // it alongside the public one.
    if (holds_private_key(content))
        return fail("public key file also holds a private key; refusing to store it: " + shown_key);

    // Used only to tell the report whether the store is the configured folder ("key_dir") or the
    // user's own ("user"); the key itself goes to store.
    const fs::path trusted = trusted_public_key_dir();
    const fs::path store = trusted_key_folder();
    if (store.empty())
        return fail("trust-key needs a key store: set ZEVO_SIGNING_PUBLIC_KEY_DIR, XDG_CONFIG_HOME or HOME");
    // resolve_public_key_path builds the name with the same function, which is how the stored key
    // is found again. The id "team/ci" becomes team_ci.pem, while the report and the last line
    // show it as typed.
    const fs::path destination = store / public_key_filename(key_id);
    const std::string shown_destination = path_to_generic_utf8(destination);
    if (!try_write_all(destination, content)) return fail("failed to write trusted public key: " + shown_destination);
    if (!report.empty()) {
        const std::string document =
            "{\n  \"schema\": \"zevo.registry.trust_key.v1\",\n  \"key_id\": " + json_quote(key_id) +
            ",\n  \"passed\": true,\n  \"source\": " + json_quote(shown_key) + ",\n  \"destination\": " +
            json_quote(shown_destination) + ",\n  \"store\": \"" + (trusted.empty() ? "user" : "key_dir") +
            "\",\n  \"hash\": " + json_quote(sha256_text(content)) + "\n}\n";
        // The key is already in place at this point, so status 1 here does not mean that it was
        // not stored.
        if (!try_write_all(report, document))
            return fail("failed to write trust-key JSON report: " + path_to_generic_utf8(report));
        ok("trust-key report written: " + path_to_generic_utf8(report));
    }
    ok("trusted public key " + key_id + " -> " + shown_destination);
    return 0;
}

}  // namespace ZevoPkg
