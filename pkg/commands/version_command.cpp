// `zevopkg version [path] [major|minor|patch|version] [--json report.json]`:
// shows the package's version or changes it in its manifest, editing only
// the version value as text.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/one_word_options.h"
#include "core/text.h"
#include "core/versions.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace {

namespace fs = std::filesystem;

// Accepts 1 to 64 ASCII letters, digits, '-', '.' and '_', with at least one digit and a letter or
// digit at both ends. So "1.2.0" and "2.0-rc1" pass, while "beta" (no digit), "1.0." (ends in a
// dot) and "1.0+5" ('+' is not allowed) do not.
bool valid_package_version(const std::string& v) {
    // The empty test has to come first, since front() and back() below need at least one
    // character.
    if (v.empty() || v.size() > 64 || v == "latest" || is_version_range_spec(v)) return false;
    auto edge = [](char c) { return c == '-' || c == '.' || c == '_'; };
    if (edge(v.front()) || edge(v.back())) return false;
    bool digit = false;
    for (char c : v) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool number = c >= '0' && c <= '9';
        if (!letter && !number && !edge(c)) return false;
        digit = digit || number;
    }
    return digit;
}

// Supplies the fallback package name. The path is made absolute first so that "." gives the real
// folder name.
std::string folder_name(const fs::path& folder) {
    fs::path p = fs::absolute(folder).lexically_normal();
    // A normalized path such as "/work/app/" ends in a separator and has no filename; stepping to
    // the parent gives "/work/app", whose last part is the name.
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

// Sets the version value where one is written, else adds a member before
// the object's last '}'. False when the text has no '}'.
bool rewrite_version(std::string& text, const std::string& version) {
    // Escaped once for both routes below, as each puts the value straight into JSON text.
    const std::string escaped = json_escape(version);
    std::size_t begin = 0, end = 0;
    // The span from begin to end must exclude the quotes, because the replacement brings none.
    // Everything outside it keeps its layout.
    if (find_string_value(text, "version", begin, end)) {
        text.replace(begin, end - begin, escaped);
        return true;
    }
    const std::size_t close = text.rfind('}');
    if (close == std::string::npos) return false;
    std::size_t before = close;
    while (before > 0 && is_space_byte(text[before - 1])) --before;
    // Looks at the last character before the brace that is not white space: after '{' or ',' a
    // further comma would break the JSON, after a finished member one is needed. So {"name": "a"}
    // gains a comma before the new member and {} does not.
    const bool bare = before == 0 || text[before - 1] == ',' || text[before - 1] == '{';
    text.insert(close, std::string(bare ? "\n" : ",\n") + "  \"version\": \"" + escaped + "\"\n");
    return true;
}

// Filled step by step by cmd_version and then used for both the JSON report and the closing
// message.
struct VersionReport {
    fs::path root, manifest;
    std::string package, previous, version, mode;
    bool changed = false;
};

// "passed" is fixed at true because the report is only written after every check and the manifest
// write have succeeded; failures leave through fail without one.
std::string report_json(const VersionReport& r) {
    auto str = [](const std::string& s) { return "\"" + json_escape(s) + "\""; };
    std::string out = "{\n";
    out += "  \"schema\": \"zevo.package.version.v1\",\n";
    out += "  \"passed\": true,\n";
    out += "  \"root\": " + str(path_to_generic_utf8(r.root)) + ",\n";
    out += "  \"manifest\": " + str(path_to_generic_utf8(r.manifest)) + ",\n";
    out += "  \"package\": " + str(r.package) + ",\n";
    out += "  \"previous_version\": " + str(r.previous) + ",\n";
    out += "  \"version\": " + str(r.version) + ",\n";
    out += "  \"mode\": " + str(r.mode) + ",\n";
    out += std::string("  \"changed\": ") + (r.changed ? "true" : "false") + "\n";
    out += "}\n";
    return out;
}

int fail(const std::string& message) {
    err(message);
    return 1;
}

}  // namespace

// Everything is decided and checked before the manifest is touched: the arguments, the folder, the
// current version, then the new one. The manifest is written before the report, so a report that
// cannot be written gives exit code 1 with the new version already in place.
int cmd_version(const Args& args) {
    std::string report_path;
    std::vector<std::string> words;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string path;
        bool missing = false;
        if (take_json_option(args, i, path, missing)) {
            if (missing || path.empty()) return fail("version --json requires an output path");
            report_path = path;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << "Usage: zevopkg version [path] [major|minor|patch|version] [--json report.json]\n";
            return 0;
        } else {
            words.push_back(arg);
            if (words.size() > 2) return fail("version accepts optional path plus major|minor|patch|version");
        }
    }

    VersionReport r;
    r.root = fs::current_path();
    std::string mode_word;
    if (words.size() == 1) {
        // A single word is a path only if it names an existing folder; anything else is taken as
        // the mode or version. A folder called "major" therefore wins over the bump of that name,
        // and a path to a manifest file needs the two-word form.
        if (fs::is_directory(words[0])) {
            r.root = words[0];
        } else {
            mode_word = words[0];
        }
    } else if (words.size() == 2) {
        r.root = words[0];
        mode_word = words[1];
    }
    // A path to a file stands for the folder holding it: "app/zevo.pkg.json" becomes "app", and a
    // bare file name, which has no parent part, becomes ".".
    if (fs::is_regular_file(r.root)) r.root = r.root.has_parent_path() ? r.root.parent_path() : fs::path(".");
    r.manifest = r.root / kManifest;
    std::string text = read_all(r.manifest);
    if (text.empty()) return fail("zevo.pkg.json not found for version: " + path_to_generic_utf8(r.manifest));
    r.package = normalize_name(manifest_field(text, "name", folder_name(r.root)));
    // The empty default makes an absent version and an empty one look the same; showing and
    // bumping refuse both, while setting an explicit version accepts them.
    r.previous = manifest_field(text, "version", "");

    if (mode_word.empty()) {
        if (r.previous.empty()) return fail("package manifest has no version field");
        r.mode = "current";
        r.version = r.previous;
    } else {
        // Only the comparison uses the lowered copy, so "Minor" works as a bump while an explicit
        // version keeps the case it was typed in.
        const std::string lowered = lowercase_copy(mode_word);
        if (lowered == "major" || lowered == "minor" || lowered == "patch") {
            if (r.previous.empty()) return fail("package manifest has no version field to bump");
            const std::vector<std::string> parts = version_parts(r.previous);
            // Only the first three parts are checked, as those are the only ones the bump reads;
            // later parts are dropped from the new version.
            for (std::size_t i = 0; i < parts.size() && i < 3; ++i) {
                if (!version_part_is_number(parts[i]))
                    return fail("current package version is not numeric enough to bump: " + r.previous);
            }
            const std::int32_t major = version_number_part(parts, 0);
            const std::int32_t minor = version_number_part(parts, 1);
            const std::int32_t patch = version_number_part(parts, 2);
            // A part at the 32-bit maximum goes on to the next number
            // rather than wrapping round.
            auto next = [](std::int32_t v) { return std::to_string(static_cast<std::int64_t>(v) + 1); };
            // The raised part resets the ones after it. With parts 1, 4 and 2, major gives 2.0.0,
            // minor 1.5.0 and patch 1.4.3.
            r.mode = lowered;
            if (lowered == "major") {
                r.version = next(major) + ".0.0";
            } else if (lowered == "minor") {
                r.version = std::to_string(major) + "." + next(minor) + ".0";
            } else {
                r.version = std::to_string(major) + "." + std::to_string(minor) + "." + next(patch);
            }
        } else {
            r.mode = "set";
            r.version = mode_word;
        }
        // Bumped and typed versions both pass through here, before anything is written.
        if (!valid_package_version(r.version)) return fail("invalid package version: " + r.version);
    }

    // Asking for the version already present leaves the file untouched; the command still
    // succeeds, reports "changed" as false and shows the version as information.
    if (r.version != r.previous) {
        if (!rewrite_version(text, r.version))
            return fail("failed to update version in " + path_to_generic_utf8(r.manifest));
        if (!write_all(r.manifest, text)) return fail("failed to write " + path_to_generic_utf8(r.manifest));
        r.changed = true;
    }

    if (!report_path.empty()) {
        if (!write_all(report_path, report_json(r)))
            return fail("failed to write version JSON report: " + path_to_generic_utf8(report_path));
        ok("version report written: " + path_to_generic_utf8(report_path));
    }
    if (r.changed) {
        ok("updated " + r.package + " " + r.previous + " -> " + r.version);
    } else {
        info(r.package + " version " + r.version);
    }
    return 0;
}

}  // namespace ZevoPkg
