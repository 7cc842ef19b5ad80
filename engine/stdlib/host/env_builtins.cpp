// Environment builtins: reading and setting variables of the engine's own
// environment, which every child started afterwards inherits, and loading
// them from .env files.

#include <optional>
#include <string>
#include <string_view>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "platform/environment.h"
#include "stdlib/core/checkers.h"
#include "stdlib/host/env_text.h"
#include "stdlib/host/text_file.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// "self(): what 'name'".
[[noreturn, gnu::cold, gnu::noinline]] void fail_named(const char* self, const char* what, const std::string& name,
                                                       int line) {
    // The opening quote before the name is the last character of what; only the closing one is
    // added here.
    throw JitThrow(std::string(self) + "(): " + what + name + "'", line);
}

Value b_env_get(const char* self, const Value* args, int argc, int line) {
    if (std::optional<std::string> value = zevo_env_get(need_str_ref(self, args[0], 0, line))) {
        return Value::string(std::move(*value));
    }
    // The default comes back as it was passed, whatever its type. A variable that holds empty text
    // has a value and does not get here.
    return argc == 2 ? args[1] : Value::nil();
}

Value b_env_set(const char* self, const Value* args, int, int line) {
    const std::string& name = need_str_ref(self, args[0], 0, line);
    const std::string& value = need_str_ref(self, args[1], 1, line);
    // The name is checked before the environment is touched. A failure of zevo_env_set itself is
    // returned as false, whereas load_line throws for it.
    if (!env_valid_name(name)) fail_named(self, "invalid environment variable name '", name, line);
    return Value::boolean(zevo_env_set(name, value));
}

Value b_env_require(const char* self, const Value* args, int, int line) {
    const std::string& name = need_str_ref(self, args[0], 0, line);
    std::optional<std::string> value = zevo_env_get(name);
    // Only a missing variable fails; an empty value is returned like any other.
    if (!value) fail_named(self, "missing environment variable '", name, line);
    return Value::string(std::move(*value));
}

// One line of a .env file: sets its variable (unless it is already set and
// override is off) and records it in out.
void load_line(const char* self, std::string_view raw, std::size_t number, bool override_set, GCDict* out, int line) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string text = env_trim_ascii(std::string(raw));
    if (text.empty() || text[0] == '#') return;
    // Accepts lines written for a shell: "export A=1" reads as A=1. The word must be followed by a
    // space; with a tab it stays part of the key, which then fails the name check.
    if (text.compare(0, 7, "export ") == 0) text = env_trim_ascii(text.substr(7));
    // The first '=' splits the line, so URL=a=b gives the key URL and the value a=b.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) {
        throw JitThrow(std::string(self) + "(): expected KEY=value at line " + std::to_string(number), line);
    }
    const std::string key = env_trim_ascii(text.substr(0, eq));
    if (!env_valid_name(key)) fail_named(self, "invalid environment variable name '", key, line);
    // Parsed before the override test, so a malformed value is an error even for a variable that
    // would be skipped.
    std::string value = env_parse_value(self, text.substr(eq + 1), line);
    // A skipped variable is left out of the dict too, so the dict lists what this load set. For a
    // key that appears twice, the first line wins with override off and the last one with it on.
    if (!override_set && zevo_env_get(key)) return;
    if (!zevo_env_set(key, value)) fail_named(self, "failed to set '", key, line);
    out->entries[key] = Value::string(std::move(value));
}

Value b_env_load(const char* self, const Value* args, int argc, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const bool override_set = argc == 2 && args[1].truthy();
    const std::string content = read_text_file(path, line);
    std::string_view text = content;
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first key and fail the
    // name check.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    GCDict* out = GC::allocate<GCDict>();
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        // Lines take effect one at a time: an error on the third leaves variables from the first
        // two set. Blank and comment lines are counted too, so number matches the line in the
        // file. Without a final newline nl is npos, and substr takes the rest.
        load_line(self, text.substr(0, nl), ++number, override_set, out, line);
        // Needed for a last line without a newline: npos + 1 wraps to 0, so remove_prefix would
        // remove nothing and the loop would never end.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return Value::object(out);
}

constexpr BuiltinEntry kEntries[] = {
    named<"env_get", b_env_get, 1, 2>("env_get(name, [default])",
        "Reads an environment variable, or the default when it is unset."),
    named<"env_set", b_env_set, 2, 2>("env_set(name, value)",
        "Sets an environment variable for this process and its children."),
    named<"env_require", b_env_require, 1, 1>("env_require(name)",
        "Reads an environment variable and fails when it is unset."),
    named<"env_load", b_env_load, 1, 2>("env_load(path, [override])",
        "Loads variables from a .env file into the environment."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> env_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
