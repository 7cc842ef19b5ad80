/*
 * Maps key ids to file names, recognises PEM keys by their opening lines, and finds the public key
 * a signature is checked with. Environment variables choose the key folder, and the user's own
 * store is the fallback. Whether a trust anchor is configured decides how far a lookup goes: with
 * one, it ends at the user's keys; without one, it may go on to a registry's folder and a
 * download. Nothing is cached here, so each call looks at the environment and the files again.
 */
#include "trust/trusted_keys.h"

#include <exception>
#include <system_error>

#include "core/host_text.h"
#include "core/whole_files.h"
#include "platform/temp_file.h"
#include "registry/http_transport.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

std::string public_key_filename(std::string_view key_id) {
    std::string name(key_id.empty() ? std::string_view("local") : key_id);
    // Works on bytes, so a slash gives one underscore and a two-byte UTF-8 letter gives two:
    // "../x" becomes ".._x".
    for (char& c : name) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_';
        if (!kept) c = '_';
    }
    if (name == "." || name == "..") name = "local";
    // By now the name is plain ASCII, so the cut cannot split a character. With ".pem" added the
    // file name has at most 100 bytes.
    if (name.size() > 96) name.resize(96);
    return name + ".pem";
}

bool looks_like_public_key(std::string_view text) {
    return text.find("-----BEGIN PUBLIC KEY-----") != std::string_view::npos ||
           text.find("-----BEGIN RSA PUBLIC KEY-----") != std::string_view::npos;
}

bool holds_private_key(std::string_view text) {
    static constexpr std::string_view kBegin = "-----BEGIN ", kLabelEnd = "PRIVATE KEY-----";
    // Each opening marker is tried in turn, so a private block that follows a public one is found
    // too.
    for (std::size_t at = text.find(kBegin); at != std::string_view::npos; at = text.find(kBegin, at + 1)) {
        const std::size_t line_end = text.find_first_of("\r\n", at);
        const std::string_view line = text.substr(at, line_end == std::string_view::npos ? line_end : line_end - at);
        // The two parts have 11 and 16 bytes, so the shortest match is the 27 bytes of a plain
        // private-key line. The test also keeps the substr below within the line.
        if (line.size() >= kLabelEnd.size() + kBegin.size() &&
            line.substr(line.size() - kLabelEnd.size()) == kLabelEnd)
            return true;
    }
    return false;
}

fs::path trusted_public_key_dir() {
    const std::string dir = getenv_utf8("ZEVO_SIGNING_PUBLIC_KEY_DIR");
    return dir.empty() ? fs::path() : fs::path(dir);
}

fs::path user_key_store() {
    const fs::path config = getenv_utf8("XDG_CONFIG_HOME");
    // An unset variable gives an empty path, which is not absolute, so unset and relative values
    // both fall through to HOME.
    if (config.is_absolute()) return config / "zevo" / "keys";
    const fs::path home = getenv_utf8("HOME");
    if (home.is_absolute()) return home / ".config" / "zevo" / "keys";
    return {};
}

fs::path trusted_key_folder() {
    const fs::path dir = trusted_public_key_dir();
    return dir.empty() ? user_key_store() : dir;
}

bool trust_anchor_configured() {
    // Either variable counts by being set: the key file is not opened, and the folder may be empty
    // or missing.
    if (!getenv_utf8("ZEVO_SIGNING_PUBLIC_KEY").empty() || !trusted_public_key_dir().empty()) return true;
    const fs::path store = user_key_store();
    if (store.empty()) return false;
    std::error_code ec;
    // A store that does not exist sets ec, so the loop does not run and the answer is false.
    for (fs::directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // The cheap tests come first, so only regular .pem files are read.
        if (it->path().extension() == ".pem" && it->is_regular_file(type_ec) && looks_like_public_key(read_all(it->path())))
            return true;
    }
    return false;
}

std::string resolve_public_key_path(std::string_view key_id, const fs::path& registry_key_dir,
                                    const std::string& registry_key_url, std::vector<fs::path>& temp_paths,
                                    std::string& source) {
    source.clear();
    const std::string explicit_key = getenv_utf8("ZEVO_SIGNING_PUBLIC_KEY");
    // The explicit key applies to every key id, so key_id is not looked at here.
    if (!explicit_key.empty()) {
        source = "ZEVO_SIGNING_PUBLIC_KEY";
        return explicit_key;
    }
    const std::string file = public_key_filename(key_id);
    // A registry's own keys vouch for nothing once the user trusts keys of
    // their own: the party checked cannot supply the key that checks it.
    const bool anchored = trust_anchor_configured();
    // With an anchor an empty path takes the place of the registry folder, and the loop skips
    // empty paths.
    for (const fs::path& folder : {trusted_key_folder(), anchored ? fs::path() : registry_key_dir}) {
        if (folder.empty()) continue;
        const fs::path candidate = folder / file;
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec) || !looks_like_public_key(read_all(candidate))) continue;
        source = path_to_generic_utf8(candidate);
        return path_to_utf8(candidate);
    }
    if (anchored || registry_key_url.empty()) return "";
    std::string base = registry_key_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string url = base + "/" + file;
    const std::string answer = http_get_text(url);
    // Any answer without a PEM public-key line, such as an error page or an empty text, counts as
    // no key.
    if (!looks_like_public_key(answer)) return "";
    try {
        ZevoTempFile key("trusted_public_key_", ".pem");
        if (!key.write_all(answer) || !key.close()) return "";
        // The caller opens the file after this object is gone, so it must be kept; from then on
        // temp_paths is what gets it removed. Earlier failures return with source still empty.
        key.keep();
        temp_paths.emplace_back(key.path());
        source = url;
        return key.path();
    } catch (const std::exception&) {
        return "";
    }
}

void cleanup_temp_paths(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        // A fresh error code for each path lets the loop go on when one file is already gone.
        std::error_code ec;
        fs::remove(path, ec);
    }
}

}  // namespace ZevoPkg
