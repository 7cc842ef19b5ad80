#include "core/package_store.h"

#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "docs/default_manifest.h"

namespace ZevoPkg {

namespace {

constexpr std::size_t npos = std::string::npos;

std::size_t skip_space(const std::string& s, std::size_t i) {
    while (i < s.size() && is_space_byte(s[i])) ++i;
    return i;
}

// With the key's quoted text starting at `at`: the end of the entry
// "key"\s*:\s*"value", or npos. The value is a JSON string: an escaped
// quote inside it does not end it, or the edit would cut the value in two.
std::size_t entry_end(const std::string& body, std::size_t at, std::size_t key_length) {
    std::size_t p = skip_space(body, at + key_length);
    if (p >= body.size() || body[p] != ':') return npos;
    p = skip_space(body, p + 1);
    if (p >= body.size() || body[p] != '"') return npos;
    for (std::size_t i = p + 1; i < body.size(); ++i) {
        if (body[i] == '\\') {
            ++i;
        } else if (body[i] == '"') {
            return i + 1;
        }
    }
    return npos;
}

// The nearest non-blank before the last '}' decides whether a new member
// needs a comma first: not after '{' or ',' (or nothing), so "{}" never
// becomes "{,".
std::string member_lead(const std::string& text, std::size_t close) {
    std::size_t before = close;
    while (before > 0 && is_space_byte(text[before - 1])) --before;
    return before == 0 || text[before - 1] == ',' || text[before - 1] == '{' ? "\n" : ",\n";
}

}  // namespace

std::filesystem::path package_dir(std::string_view name) { return kPackages / normalize_name(name); }

void set_dependency(std::string_view name, std::string_view spec) {
    std::string text = read_all(kManifest);
    if (text.empty()) text = default_manifest(project_name_from_cwd());
    const std::string key = "\"" + json_escape_braces(name) + "\"";
    const std::string entry = key + ": \"" + json_escape_braces(spec) + "\"";

    std::size_t begin = 0, end = 0;
    if (find_object_body(text, "dependencies", begin, end)) {
        std::string body = text.substr(begin, end - begin);
        bool replaced = false;
        for (std::size_t at = body.find(key); at != npos; at = body.find(key, at)) {
            const std::size_t stop = entry_end(body, at, key.size());
            if (stop == npos) {
                ++at;
                continue;
            }
            body.replace(at, stop - at, entry);
            at += entry.size();
            replaced = true;
        }
        if (!replaced) body = trim_copy(body).empty() ? "\n    " + entry + "\n  " : body + ",\n    " + entry + "\n  ";
        text.replace(begin, end - begin, body);
    } else {
        const std::size_t close = text.rfind('}');
        if (close == npos) return;
        text.insert(close, member_lead(text, close) + "  \"dependencies\": {\n    " + entry + "\n  }\n");
    }
    write_all(kManifest, text);
}

bool remove_dependency_entries(std::string& manifest, std::string_view name) {
    std::size_t begin = 0, end = 0;
    if (!find_object_body(manifest, "dependencies", begin, end)) return false;
    std::string body = manifest.substr(begin, end - begin);
    const std::string key = "\"" + json_escape_braces(name) + "\"";
    // Each piece taken out is \s*,?\s* "key" : "value" \s* and, when no
    // comma came before it, one comma after: a middle entry leaves exactly
    // one comma between its neighbours.
    std::size_t floor = 0;  // where the previous removal ended
    for (std::size_t at = body.find(key); at != npos; at = body.find(key, at)) {
        std::size_t stop = entry_end(body, at, key.size());
        if (stop == npos) {
            ++at;
            continue;
        }
        std::size_t start = at;
        while (start > floor && is_space_byte(body[start - 1])) --start;
        const bool leading_comma = start > floor && body[start - 1] == ',';
        if (leading_comma) {
            --start;
            while (start > floor && is_space_byte(body[start - 1])) --start;
        }
        stop = skip_space(body, stop);
        if (!leading_comma && stop < body.size() && body[stop] == ',') ++stop;
        body.replace(start, stop - start, "\n  ");
        at = floor = start + 3;
    }
    manifest.replace(begin, end - begin, body);
    return true;
}

}  // namespace ZevoPkg
