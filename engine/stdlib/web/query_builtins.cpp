// Query-string and form-body builtins over the shared codecs.

#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "stdlib/web/query_text.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

const GCDict* dict_arg(const char* name, const Value& v, int line) {
    if (!v.is_dict()) throw JitThrow(std::string(name) + "(): expected dict", line);
    return v.as_dict();
}

Value b_query_build(const Value* args, int argc, int line) {
    need_args("query_build", argc, 1, 1, line);
    return Value::string(query_build_from_dict(dict_arg("query_build", args[0], line), line, "query_build"));
}

Value b_query_parse(const Value* args, int argc, int line) {
    need_args("query_parse", argc, 1, 1, line);
    return query_parse_text(need_str("query_parse", args[0], 0, line), line, "query_parse");
}

Value b_form_build(const Value* args, int argc, int line) {
    need_args("form_build", argc, 1, 1, line);
    return Value::string(form_build_from_dict(dict_arg("form_build", args[0], line), line, "form_build"));
}

Value b_form_parse(const Value* args, int argc, int line) {
    need_args("form_parse", argc, 1, 1, line);
    return form_parse_text(need_str_ref("form_parse", args[0], 0, line), line, "form_parse");
}

constexpr BuiltinEntry kEntries[] = {
    {"query_build", b_query_build},
    {"query_parse", b_query_parse},
    {"form_build", b_form_build},
    {"form_parse", b_form_parse},
};

}  // namespace

std::span<const BuiltinEntry> query_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
