// Header dictionaries as scripts hold them: case-insensitive lookup,
// merging, a redacted copy that is safe to log, and Authorization builders.

#include <string>
#include <string_view>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/encoding.h"
#include "stdlib/web/http_headers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* name, const char* what, int line) {
    throw JitThrow(std::string(name) + "(): " + what, line);
}

const GCDict* headers_arg(const char* name, const Value& v, int line) {
    if (!v.is_dict()) fail(name, "expected header dictionary", line);
    return v.as_dict();
}

// Shared by headers_get and headers_has. A name with an unaccepted character is an error, not a
// miss, so null means just that no key matches. The pointer leads into the dictionary's own entry;
// both callers copy or test it at once.
const Value* lookup(const char* name, const Value* args, int line) {
    const GCDict* headers = headers_arg(name, args[0], line);
    const std::string& wanted = need_str_ref(name, args[1], 1, line);
    if (!http_header_name_valid(wanted)) fail(name, "header name contains unsupported characters", line);
    return http_header_find(headers, wanted);
}

Value b_headers_get(const char* self, const Value* args, int argc, int line) {
    // A header that is present wins even when its value is nil; the default answers for absence
    // alone.
    if (const Value* v = lookup(self, args, line)) return *v;
    return argc == 3 ? args[2] : Value::nil();
}

Value b_headers_has(const char* self, const Value* args, int, int line) {
    return Value::boolean(lookup(self, args, line) != nullptr);
}

// Each pair is checked as it is copied, in argument order, so the first bad one ends the call and
// the arguments stay as they were. Keys keep their spelling: "Accept" from one dictionary and
// "accept" from another both stay, and headers_get then returns whichever the result's own order
// puts first.
Value b_headers_merge(const char* self, const Value* args, int argc, int line) {
    GCDict* out = GC::allocate<GCDict>();
    for (int i = 0; i < argc; ++i) {
        if (!args[i].is_dict()) fail(self, "expected header dictionaries", line);
        for (const auto& [key, value] : args[i].as_dict()->entries) {
            if (!value.is_str()) fail(self, "header values must be strings", line);
            if (!http_header_name_valid(key)) fail(self, "header name contains unsupported characters", line);
            if (value.as_string()->str.find_first_of("\"\r\n") != std::string::npos) {
                fail(self, "header value contains unsupported characters", line);
            }
            out->entries[key] = value;
        }
    }
    return Value::object(out);
}

// Takes a name already lower-cased, since the comparisons are byte for byte. The first list must
// match the whole name, the second may match anywhere in it: "x-session-token" is sensitive
// through "token", while "cookie-policy" is not, because "cookie" counts only as the full name.
bool always_sensitive(const std::string& folded) {
    for (std::string_view exact : {"authorization", "proxy-authorization", "cookie", "set-cookie", "x-api-key",
                                   "api-key", "x-auth-token", "x-csrf-token", "x-xsrf-token"}) {
        if (folded == exact) return true;
    }
    for (std::string_view part : {"token", "secret", "api-key", "apikey"}) {
        if (folded.find(part) != std::string::npos) return true;
    }
    return false;
}

// Whether the names argument marks the header; its errors surface only
// when a header reaches it.
bool listed_name(const Value& names, const std::string& folded, int line) {
    if (names.is_nil()) return false;
    if (names.is_str()) {
        std::string_view rest = names.as_string()->str;
        // Walks the comma-separated list without copying it. "X-Trace, ,x-id" gives "X-Trace", an
        // empty piece that is skipped, and "x-id", which is tested before the missing comma ends
        // the loop.
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::string_view piece = http_trim_view(rest.substr(0, comma));
            if (!piece.empty() && http_same_name(piece, folded)) return true;
            if (comma == std::string_view::npos) return false;
            rest.remove_prefix(comma + 1);
        }
    }
    if (names.is_arr()) {
        // Elements are compared as written, without the trimming the string form gets. The walk
        // stops at the first match, so a non-string element after it raises no error for this
        // header.
        for (const Value& e : names.as_array()->elements) {
            if (!e.is_str()) fail("headers_redact", "names array must contain strings", line);
            if (http_same_name(e.as_string()->str, folded)) return true;
        }
        return false;
    }
    if (names.is_dict()) {
        for (const auto& [key, value] : names.as_dict()->entries) {
            if (value.truthy() && http_same_name(key, folded)) return true;
        }
        return false;
    }
    fail("headers_redact", "names must be nil, string, array, or dict", line);
}

// Builds a new dictionary with the same keys and leaves the input as it was. Values go through
// to_str, so a number comes out as text. The mask is checked before the walk, but a names argument
// of a wrong type is noticed only if some header is not already sensitive by its own name.
Value b_headers_redact(const char* self, const Value* args, int argc, int line) {
    const GCDict* headers = headers_arg(self, args[0], line);
    std::string mask = "[REDACTED]";
    if (argc == 3) {
        mask = need_str(self, args[2], 2, line);
        if (mask.find_first_of("\r\n") != std::string::npos) fail(self, "mask contains unsupported characters", line);
    }
    const Value names = argc >= 2 ? args[1] : Value::nil();
    GCDict* out = GC::allocate<GCDict>();
    for (const auto& [key, value] : headers->entries) {
        if (!http_header_name_valid(key)) fail(self, "header name contains unsupported characters", line);
        const std::string folded = http_fold(key);
        // The built-in lists come first and names can only add to them: {"Authorization": false}
        // still leaves that header masked.
        const bool hide = always_sensitive(folded) || listed_name(names, folded, line);
        out->entries[key] = Value::string(hide ? mask : value.to_str());
    }
    return Value::object(out);
}

Value authorization(std::string text) {
    GCDict* out = GC::allocate<GCDict>();
    out->entries["Authorization"] = Value::string(std::move(text));
    return Value::object(out);
}

Value b_auth_basic(const char* self, const Value* args, int, int line) {
    const std::string& user = need_str_ref(self, args[0], 0, line);
    const std::string& password = need_str_ref(self, args[1], 1, line);
    if (user.find_first_of("\r\n") != std::string::npos || password.find_first_of("\r\n") != std::string::npos) {
        fail(self, "username or password contains unsupported characters", line);
    }
    // The pair is joined with one colon and encoded as a whole: user "a" and password "b" give
    // "a:b", sent as "Basic YTpi".
    return authorization("Basic " + base64_encode_bytes(user + ":" + password));
}

Value b_auth_bearer(const char* self, const Value* args, int, int line) {
    std::string text = "Bearer " + need_str_ref(self, args[0], 0, line);
    if (text.find_first_of("\"\r\n") != std::string::npos) fail(self, "token contains unsupported characters", line);
    return authorization(std::move(text));
}

// The numbers agree with the usage strings: fewest and most arguments, -1 where the list is open.
// The functions rely on them, as b_headers_get reads args[0] and args[1] without looking at argc.
constexpr BuiltinEntry kEntries[] = {
    named<"headers_get", b_headers_get, 2, 3>("headers_get(headers, name, [default])",
        "Returns a header value by case-insensitive name."),
    named<"headers_has", b_headers_has, 2, 2>("headers_has(headers, name)",
        "Checks whether a header is present, ignoring case."),
    named<"headers_merge", b_headers_merge, 1, -1>("headers_merge(headers, ...)",
        "Merges header dictionaries; a later entry replaces an earlier one only when the names are spelled exactly alike."),
    named<"headers_redact", b_headers_redact, 1, 3>("headers_redact(headers, [names], [mask])",
        "Returns headers with secret values masked."),
    named<"auth_basic", b_auth_basic, 2, 2>("auth_basic(username, password)",
        "Builds an Authorization header for HTTP basic authentication."),
    named<"auth_bearer", b_auth_bearer, 1, 1>("auth_bearer(token)",
        "Builds an Authorization header for a bearer token."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> header_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
