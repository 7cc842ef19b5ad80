// Query-string and form-body builtins over the shared codecs.

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/web/query_text.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The returned pointer is the dictionary the value already holds, not a copy, so the builders read
// the caller's entries in place. The type test has to stay ahead of as_dict().
const GCDict* dict_arg(const char* name, const Value& v, int line) {
    if (!v.is_dict()) throw JitThrow(std::string(name) + "(): expected dict", line);
    return v.as_dict();
}

// args[0] is read without looking at argc, so one argument must be present by the time this runs.
Value b_query_build(const char*, const Value* args, int, int line) {
    return Value::string(query_build_from_dict(dict_arg("query_build", args[0], line), line, "query_build"));
}

// self goes to the argument check, while the fixed name goes to the decoder: a broken escape is
// reported under "query_parse" whatever self holds.
Value b_query_parse(const char* self, const Value* args, int, int line) {
    return query_parse_text(need_str(self, args[0], 0, line), line, "query_parse");
}

Value b_form_build(const char*, const Value* args, int, int line) {
    return Value::string(form_build_from_dict(dict_arg("form_build", args[0], line), line, "form_build"));
}

Value b_form_parse(const char* self, const Value* args, int, int line) {
    return form_parse_text(need_str_ref(self, args[0], 0, line), line, "form_parse");
}

// The handlers above repeat these names as string literals for their error texts, so a renamed
// builtin has to change in both places.
constexpr BuiltinEntry kEntries[] = {
    named<"query_build", b_query_build, 1, 1>("query_build(params)",
        "Builds a percent-encoded query string from a dictionary."),
    named<"query_parse", b_query_parse, 1, 1>("query_parse(query)",
        "Parses a query string into a dictionary."),
    named<"form_build", b_form_build, 1, 1>("form_build(params)",
        "Builds a URL-encoded form body from a dictionary."),
    named<"form_parse", b_form_parse, 1, 1>("form_parse(body)",
        "Parses a URL-encoded form body into a dictionary."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> query_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
