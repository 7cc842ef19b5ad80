// zevopkg sign: writes zevo.pkg.sig for a package folder, with an optional
// JSON report of what was signed.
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
#include "trust/package_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

// Writes the signature before anything else, so the identity, the report and the success line
// describe a folder that has been signed. A report that cannot be written returns 1 and leaves the
// new signature in place.
int cmd_sign(const Args& args) {
    static constexpr OneWordCommand kCommand = {"Usage:\n  zevopkg sign [package-path] [--json report.json]",
                                                "sign --json requires an output path",
                                                "sign accepts at most one path and optional --json"};
    OneWordOptions options;
    if (const int status = read_one_word_options(args, kCommand, options); status >= 0) return status;
    const std::string& report = options.report;
    // Without an argument the current directory is signed; has_word tells that case apart from the
    // text of the word.
    const fs::path folder = options.has_word ? fs::path(options.word) : fs::current_path();
    if (!write_package_signature(folder)) {
        err("failed to write package signature");
        return 1;
    }
    std::string name, version;
    // The name and version come from the signature code's own helper and not from direct field
    // reads, so the output uses its rules for identity.
    package_signature_identity(folder, read_all(folder / kManifest), name, version);
    const fs::path signature = folder / kSignature;
    if (!report.empty()) {
        // Algorithm, key id and hash are read back from the file just written, so the report
        // repeats what is on disk. The fixed passed value holds because a failed signing has
        // already returned.
        const std::string sig = read_all(signature);
        const std::string document =
            "{\n  \"schema\": \"zevo.package.sign.v1\",\n  \"package\": " + json_quote(name) +
            ",\n  \"version\": " + json_quote(version) + ",\n  \"passed\": true,\n  \"path\": " +
            json_quote(path_to_generic_utf8(folder)) + ",\n  \"signature\": " +
            json_quote(path_to_generic_utf8(signature)) + ",\n  \"algorithm\": " +
            json_quote(manifest_field(sig, "algorithm", "")) + ",\n  \"key_id\": " +
            json_quote(manifest_field(sig, "keyId", "")) + ",\n  \"hash\": " +
            json_quote(manifest_field(sig, "hash", "")) + "\n}\n";
        if (!try_write_all(report, document)) {
            err("failed to write sign JSON report: " + path_to_generic_utf8(report));
            return 1;
        }
        ok("sign report written: " + path_to_generic_utf8(report));
    }
    ok("signed " + name + "@" + version + " -> " + path_to_generic_utf8(signature));
    return 0;
}

}  // namespace ZevoPkg
