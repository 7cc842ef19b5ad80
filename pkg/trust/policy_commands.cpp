// zevopkg sign-policy and verify-policy: zevo.tools.sig for a package's
// tool policy, each with an optional JSON report.
#include <filesystem>
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/one_word_options.h"
#include "core/whole_files.h"
#include "trust/tool_policy_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// The members both reports take from the signature file, as read back.
std::string signature_members(const std::string& sig) {
    // The text opens with a comma and ends without one, so it has to follow a member and the
    // caller supplies the next separator. A field that is absent from the signature file is asked
    // for with an empty string as its fallback.
    return ",\n  \"source\": " + json_quote(manifest_field(sig, "source", "")) +
           ",\n  \"algorithm\": " + json_quote(manifest_field(sig, "algorithm", "")) +
           ",\n  \"key_id\": " + json_quote(manifest_field(sig, "keyId", ""));
}

}  // namespace

// Signs first and reports second: once the signature is written, a report that cannot be written
// still makes the command return 1, but the signature stays.
int cmd_sign_policy(const Args& args) {
    static constexpr OneWordCommand kCommand = {
        "Usage:\n  zevopkg sign-policy [package-path|zevo.tools.json] [--json report.json]",
        "sign-policy --json requires an output path", "sign-policy accepts at most one path and optional --json"};
    OneWordOptions options;
    if (const int status = read_one_word_options(args, kCommand, options); status >= 0) return status;
    // The argument may name the package folder or the policy file itself, as the usage text says;
    // from here on only the resolved policy path is used.
    const fs::path policy = tool_policy_manifest_path(options.word);
    // The writer below is given the policy path alone, so this path must stay in step with where
    // it puts the signature, next to the policy.
    const fs::path signature = policy.parent_path() / kToolPolicySignature;
    // Returning here on failure is what lets the report below state passed as a fixed true.
    if (!write_tool_policy_signature(policy)) {
        err("failed to write tool policy signature for " + path_to_generic_utf8(policy));
        return 1;
    }
    if (!options.report.empty()) {
        // Read back from disk, so the report shows what the signature file holds and not what the
        // signer meant to write.
        const std::string sig = read_all(signature);
        const std::string document = "{\n  \"schema\": \"zevo.package.sign_policy.v1\",\n  \"passed\": true,\n"
                                     "  \"manifest\": " + json_quote(path_to_generic_utf8(policy)) +
                                     ",\n  \"signature\": " + json_quote(path_to_generic_utf8(signature)) +
                                     signature_members(sig) + ",\n  \"hash\": " +
                                     json_quote(manifest_field(sig, "hash", "")) + "\n}\n";
        if (!try_write_all(options.report, document)) {
            err("failed to write sign-policy JSON report: " + path_to_generic_utf8(options.report));
            return 1;
        }
        ok("sign-policy report written: " + path_to_generic_utf8(options.report));
    }
    ok("signed tool policy -> " + path_to_generic_utf8(signature));
    return 0;
}

// Checks the signature, writes the report for either outcome, and only then turns the outcome into
// the exit status. A report that cannot be written returns 1 even when the signature itself
// passed.
int cmd_verify_policy(const Args& args) {
    static constexpr OneWordCommand kCommand = {
        "Usage:\n  zevopkg verify-policy [package-path|zevo.tools.json|zevo.tools.sig] [--json report.json]",
        "verify-policy --json requires an output path", "verify-policy accepts at most one path and optional --json"};
    OneWordOptions options;
    if (const int status = read_one_word_options(args, kCommand, options); status >= 0) return status;
    const fs::path policy = tool_policy_manifest_path(options.word);
    std::string message;
    // The message is used for both outcomes: it is the error text on failure and the start of the
    // success line otherwise.
    const bool passed = tool_policy_signature_status(policy, message);
    if (!options.report.empty()) {
        const fs::path signature = policy.parent_path() / kToolPolicySignature;
        const std::string sig = read_all(signature);
        std::error_code ec;
        // The hash is taken only from a regular file; for a missing policy or a folder the report
        // carries an empty actual_hash. The error_code overload keeps a failed status query from
        // throwing.
        const std::string actual = fs::is_regular_file(policy, ec) ? tool_policy_hash(policy) : "";
        // Recorded and computed hash stand side by side, so a reader can tell a changed policy,
        // where they differ, from a failure with equal hashes, which the message has to explain.
        const std::string document = "{\n  \"schema\": \"zevo.package.verify_policy.v1\",\n  \"passed\": " +
                                     std::string(passed ? "true" : "false") + ",\n  \"manifest\": " +
                                     json_quote(path_to_generic_utf8(policy)) + ",\n  \"signature\": " +
                                     json_quote(path_to_generic_utf8(signature)) + signature_members(sig) +
                                     ",\n  \"expected_hash\": " + json_quote(manifest_field(sig, "hash", "")) +
                                     ",\n  \"actual_hash\": " + json_quote(actual) +
                                     ",\n  \"message\": " + json_quote(message) + "\n}\n";
        if (!try_write_all(options.report, document)) {
            err("failed to write verify-policy JSON report: " + path_to_generic_utf8(options.report));
            return 1;
        }
        ok("verify-policy report written: " + path_to_generic_utf8(options.report));
    }
    // This comes after the report on purpose: returning earlier would leave a failed verification
    // without its JSON document.
    if (!passed) {
        err(message);
        return 1;
    }
    ok(message + ": " + path_to_generic_utf8(policy));
    return 0;
}

}  // namespace ZevoPkg
