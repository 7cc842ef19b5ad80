// Option readers shared by the media and 3-D builtins.

#include "stdlib/media/media_options.h"

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Reads entries of a builtin's options dictionary and returns typed, range-checked values, or
// throws with the builtin's name and line. The media_option_ readers go through media_dict_find,
// so a null dictionary and an absent key both give the fallback, which is not range-checked. A
// reader cannot notice a misspelt key; media_validate_options does that against the full list of
// names.
[[noreturn]] void fail(const char* name, const std::string& rest, int line) {
    throw JitThrow(std::string(name) + "(): " + rest, line);
}

// The classic locale keeps a decimal point and no digit grouping in messages, whatever the global
// locale is.
std::string classic_number(double d) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << d;
    return out.str();
}

}  // namespace

// The result points at the value stored in the dictionary, not at a copy, so it must not outlive
// that entry.
const Value* media_dict_find(const GCDict* dict, const char* key) {
    if (dict == nullptr) return nullptr;
    auto it = dict->entries.find(key);
    return it == dict->entries.end() ? nullptr : &it->second;
}

void media_validate_options(const char* name, const GCDict* dict, std::initializer_list<const char*> allowed,
                            int line) {
    if (dict == nullptr) return;
    for (const auto& [key, value] : dict->entries) {
        bool known = false;
        for (const char* ok : allowed) {
            // Length and bytes are both compared, so a key with an embedded NUL after "fps" does
            // not pass as "fps".
            if (key.size() == std::strlen(ok) && std::memcmp(key.data(), ok, key.size()) == 0) {
                // An empty key is refused even if the allowed list held an empty name.
                known = !key.empty();
                break;
            }
        }
        if (!known) fail(name, "unknown option '" + key + "'", line);
    }
}

std::uint64_t media_option_integer(const char* name, const GCDict* dict, const char* key,
                                   std::uint64_t fallback, std::uint64_t minimum, std::uint64_t maximum,
                                   int line) {
    const Value* v = media_dict_find(dict, key);
    if (v == nullptr) return fallback;
    if (!v->is_num()) fail(name, std::string("option ") + key + " must be a number", line);
    const double d = v->as_num();
    // The cast is reached only after these tests, since converting a NaN or an out-of-range double
    // to an integer is undefined. 80.0 passes; 80.5 differs from its floor and throws.
    if (std::isfinite(d) && d == std::floor(d) && d >= static_cast<double>(minimum) &&
        d <= static_cast<double>(maximum)) {
        return static_cast<std::uint64_t>(d);
    }
    fail(name,
         std::string("option ") + key + " must be an integer from " + std::to_string(minimum) + " to " +
             std::to_string(maximum),
         line);
}

double media_option_number(const char* name, const GCDict* dict, const char* key, double fallback,
                           double minimum, double maximum, int line) {
    const Value* v = media_dict_find(dict, key);
    if (v == nullptr) return fallback;
    if (!v->is_num()) fail(name, std::string("option ") + key + " must be a number", line);
    const double d = v->as_num();
    // NaN compares false with both bounds, so it needs the separate finite test.
    if (!std::isfinite(d) || d < minimum || d > maximum) {
        fail(name,
             std::string("option ") + key + " must be from " + classic_number(minimum) + " to " +
                 classic_number(maximum),
             line);
    }
    return d;
}

std::string media_option_string(const char* name, const GCDict* dict, const char* key,
                                const std::string& fallback, int line) {
    const Value* v = media_dict_find(dict, key);
    if (v == nullptr) return fallback;
    if (!v->is_str()) fail(name, std::string("option ") + key + " must be a string", line);
    return v->as_string()->str;
}

double dict_num_or_default(const char* name, const GCDict& dict, const std::string& key, double fallback,
                           int line) {
    auto it = dict.entries.find(key);
    if (it == dict.entries.end() || it->second.is_nil()) return fallback;
    if (it->second.is_num()) return it->second.as_num();
    fail(name, "camera field '" + key + "' must be a number", line);
}

}  // namespace ZevoStd
