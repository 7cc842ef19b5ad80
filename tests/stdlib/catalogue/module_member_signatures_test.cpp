// Module alias folding, the member signature lookup, and checks over every
// hand-written member list: names and order against the fixed member table,
// the text format, and agreement with the flat builtin each member calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stdlib/catalogue/builtin_signatures.h"
#include "stdlib/catalogue/module_member_signatures.h"
#include "stdlib/catalogue/parameter_list_format.h"
#include "stdlib/catalogue/builtin_signatures.h"
#include "vm/module_members.h"
#include "vm/stdlib_names.h"

namespace {

using ZevoStd::module_member_signatures;
using ZevoStd::normalize_module_alias;
using ZevoStd::split_signature_parameters;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Checks the member signature rows of the standard library modules against sources that must agree
// with them. A module name goes through module_member_signatures, which yields pairs of member
// name and signature text; the tests then compare the names with kMemberTable, the text with the
// label format, and the parameters with the label of the flat builtin that module_builtin_name
// resolves. kMemberTable is constant and is the only data the tests share, so they can run in any
// order. Adding, removing or moving a member means making the same change at the same position in
// the table, and the fixed totals in some tests may need to follow.
struct ModuleMembers {
    std::string_view module;
    // Order is part of the expectation, because whole vectors are compared. The views point at
    // string literals, so they stay valid for the whole run.
    std::vector<std::string_view> members;
};

// Every canonical module with its members in the order completion shows.
const ModuleMembers kMemberTable[] = {
    {"array", {"len", "length", "size", "slice", "sort", "reverse", "concat", "push", "pop", "clone",
         "contains", "index_of", "sum", "avg", "unique", "flatten", "range", "chunk", "zip", "repeat"}},
    {"set", {"union", "intersection", "difference", "symmetric_difference", "is_subset", "is_superset"}},
    {"math", {"sqrt", "sin", "cos", "tan", "pow", "floor", "ceil", "round", "abs", "sign", "min",
         "max", "random", "clamp"}},
    {"string", {"len", "length", "size", "split", "join", "trim", "upper", "lower", "contains",
         "starts_with", "ends_with", "index_of", "sub", "replace", "lines", "words", "repeat",
         "pad_left", "pad_right", "chunks"}},
    {"json", {"parse", "try_parse", "stringify", "pretty", "path", "get_path", "has_path",
         "merge_patch", "delete_path", "set_path", "schema_validate", "schema_errors",
         "schema_to_json_schema", "to_json_schema", "template_render", "pluck", "count_by",
         "group_by", "sort_by", "jsonl_parse", "jsonl_stringify", "sse_parse", "sse_data", "csv_parse",
         "csv_stringify", "ini_parse", "ini_stringify"}},
    {"dict", {"keys", "values", "items", "merge", "pick", "omit", "get_path"}},
    {"regex", {"match", "replace", "find_all", "escape", "capture", "captures", "split"}},
    {"random", {"seed", "int", "integer", "float", "number", "bool", "choice", "shuffle", "bytes",
         "uuid"}},
    {"datetime", {"now", "parse", "format", "utc_format", "parts", "add", "diff", "timestamp"}},
    {"crypto", {"sha256", "file_sha256", "hmac_sha256", "file_hmac_sha256", "random_bytes",
         "random_hex", "constant_time_eq", "hex_encode", "hex_decode", "base64_encode",
         "base64_decode", "base64_url_encode", "base64_url_decode", "url_encode", "url_decode",
         "url_parse", "url_build", "query_build", "query_parse", "form_build", "form_parse",
         "auth_bearer", "auth_basic", "headers_merge", "headers_get", "headers_has", "headers_redact",
         "cookie_parse", "cookie_build", "cookie_get", "content_type", "charset", "is_json",
         "status_ok", "status_text", "status_retryable", "retry_after", "backoff_delays"}},
    {"db", {"set", "get", "has", "delete", "keys", "all", "insert", "find", "count", "update",
         "remove", "query"}},
    {"os", {"env_get", "env_require", "env_set", "env_load", "argv", "argc", "script_name", "cwd",
         "home_dir", "temp_dir", "path_separator", "name", "is_windows", "which", "cmd_exists",
         "cmd_quote", "cmd_join", "run", "run_checked", "cmd", "sleep_ms", "wait"}},
    {"path", {"join", "basename", "dirname", "ext", "stem", "normalize", "abs", "relative"}},
    {"python", {"available", "executable", "eval", "call", "call_json"}},
    {"ffi", {"load", "call"}},
    {"plugin", {"load", "load_manifest", "call", "info", "unload"}},
    {"cli", {"parse", "argv", "argc", "script_name"}},
    {"log", {"set_file", "set_json", "set_level", "get_level", "level", "event", "debug", "info",
         "warn", "error"}},
    {"console", {"log", "print", "write", "write_line", "writeln", "println", "line", "info", "debug",
         "warn", "warning", "error", "exception", "clear", "assert", "time", "time_log", "timeLog",
         "time_end", "timeEnd", "time_stamp", "timeStamp", "count", "count_reset", "countReset",
         "table", "dir", "dirxml", "trace", "group", "group_collapsed", "groupCollapsed", "group_end",
         "groupEnd", "profile", "profile_end", "profileEnd", "style", "color", "colour", "strip_ansi",
         "stripAnsi", "set_color", "setColor", "set_colour", "setColour", "reset_color", "resetColor",
         "reset_colour", "resetColour", "is_tty", "isTTY", "width", "height", "size", "input",
         "read_line", "readline", "readLine", "prompt"}},
    {"fs", {"read", "write", "read_json", "write_json", "read_bytes", "write_bytes", "sha256",
         "append", "exists", "delete", "remove_tree", "list", "walk", "glob", "mkdir", "cwd", "join",
         "basename", "dirname", "ext", "stem", "normalize", "abs", "relative", "is_dir", "is_file",
         "info", "size", "copy", "move", "lines"}},
    {"http", {"get", "json", "post", "request", "request_full", "request_retry", "request_json",
         "request_json_checked", "request_retry_json", "request_retry_json_checked", "serve_static",
         "serve_routes", "server_url", "server_stop", "url_parse", "url_build", "query_build",
         "query_parse", "form_build", "form_parse", "auth_bearer", "auth_basic", "headers_merge",
         "headers_get", "headers_has", "headers_redact", "cookie_parse", "cookie_build", "cookie_get",
         "content_type", "charset", "is_json", "status_ok", "status_text", "status_retryable",
         "retry_after", "backoff_delays"}},
    {"async", {"cmd", "ready", "http_get", "http_request", "sleep", "zevo", "status", "pending",
         "forget", "cleanup", "cancel", "cancelled", "configure", "limits", "scope", "scope_open",
         "scope_attach", "scope_cancel", "scope_status", "scope_close", "scope_join", "await",
         "await_timeout", "ready_all", "any", "all", "all_timeout"}},
    {"test", {"assert", "eq", "ne", "neq", "contains", "not_contains", "match", "type", "len",
         "between", "approx", "check", "check_eq", "check_match", "summary", "report"}},
    {"vector", {"vec3", "add", "dot", "scale", "norm", "add3", "sub3", "dot3", "cross", "scale3",
         "norm3", "normalize3", "distance3", "cosine", "normalize", "search"}},
    {"graphics3d", {"identity", "translate", "scale", "rotate_y", "mul", "cube", "transform", "bounds",
         "face_normals", "project"}},
    {"rag", {"context", "sources", "prepare", "messages"}},
    {"tensor", {"shape", "zeros", "fill", "add", "mul", "clip", "flatten", "sum", "mean", "variance",
         "std", "min", "max", "argmin", "argmax", "zscore", "softmax", "transpose", "matmul"}},
    {"nn", {"mlp", "forward", "predict", "train", "classify", "evaluate", "summary", "one_hot",
         "fit_standardizer", "standardize", "split", "save", "load"}},
    {"autograd", {"tensor", "parameter", "zeros", "ones", "randn", "data", "grad", "grad_info",
         "dtype", "device", "to", "storage_bytes", "cast", "shape", "numel", "limits", "autocast",
         "item", "detach", "set_requires_grad", "requires_grad", "add", "sub", "mul", "div", "neg",
         "reshape", "matmul", "transpose", "linear", "relu", "tanh", "sigmoid", "gelu", "layer_norm",
         "embedding", "causal_attention", "softmax", "sum", "mean", "mse", "bce", "bce_logits",
         "cross_entropy", "cross_entropy_ids", "backward", "backward_scaled", "zero_grad",
         "unscale_gradients", "sgd", "adam", "reset_optimizer", "grad_norm", "clip_grad_norm",
         "save_checkpoint", "load_checkpoint", "cuda_available", "cuda_info", "cuda_stats",
         "cuda_reset_stats", "cuda_synchronize", "save_safetensors", "load_safetensors",
         "save_onnx_weights", "load_onnx_weights", "all_reduce_gradients"}},
    {"tokenizer", {"byte", "encode", "decode", "info", "save", "load"}},
    {"dataset", {"pack_text", "open", "next", "reset", "close", "info"}},
    {"media", {"available", "ffmpeg_available", "frame_to_text", "ascii_frames", "video_to_text",
         "video_text_frames"}},
    {"stream", {"from", "next", "collect", "take", "batch", "map", "filter", "window", "skip", "count",
         "join", "sum", "avg", "lines"}},
    {"tool", {"call", "spec", "validate", "schema", "allowed", "call_policy", "list"}},
    {"llm", {"message", "messages", "rag_messages", "request", "request_json", "response_schema",
         "request_schema", "request_schema_json", "tools", "tool_schemas", "request_tools",
         "request_tools_json", "request_tools_schema", "request_tools_schema_json", "extract_text",
         "extract_json", "usage", "cost", "budget", "tool_calls", "tool_result", "run_tools",
         "next_messages", "next_request", "next_request_json", "next_schema_request",
         "next_schema_request_json", "stream_text", "chat", "chat_request"}},
};

// Gives the expected row count by a linear search of the table, matching the canonical name
// exactly. Aliases are not folded here, so "logging" gives 0 while "log" gives 10.
std::size_t listed_count(std::string_view module) {
    for (const ModuleMembers& m : kMemberTable)
        if (m.module == module) return m.members.size();
    // Zero stands for a module that is not in the table. A caller comparing sizes has to rule it
    // out first, or an unlisted module would agree with an empty lookup result.
    return 0;
}

// The returned views borrow the strings held in rows, so rows must outlive them. Passing a
// temporary is fine only while the result is used within the same full expression, as the table
// comparison below does.
std::vector<std::string_view> member_names(const Rows& rows) {
    std::vector<std::string_view> names;
    for (const auto& row : rows) names.push_back(row.first);
    return names;
}

// Flattens a signature to its parameters alone, so texts with different names before the
// parenthesis can be compared. Parameters a and b become "a; b; ". The separator follows each one,
// so no parameters gives an empty string while a single empty parameter would still show as "; ".
std::string params_text(const std::string& signature) {
    std::string out;
    for (const std::string& p : split_signature_parameters(signature)) out += p + "; ";
    return out;
}

// Folding is an exact match: a capital letter or a leading space leaves the name as it was, and so
// does an unknown or empty name. The graphics3d short names g3d and graphics also come back
// unchanged, although module_member_signatures accepts both.
TEST(NormalizeModuleAlias, FoldsTheTenAliasesAndNothingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"logging", "log"}, {"filesystem", "fs"}, {"file", "fs"},   {"time", "datetime"},
        {"web", "http"},    {"data", "json"},     {"testing", "test"}, {"rng", "random"},
        {"py", "python"},   {"ai", "nn"},         {"fs", "fs"},     {"foo", "foo"},
        {"g3d", "g3d"},     {"graphics", "graphics"}, {"Logging", "Logging"}, {" logging", " logging"},
        {"", ""},
    };
    for (const auto& [name, canonical] : cases) EXPECT_EQ(normalize_module_alias(name), canonical) << name;
}

// Pins both ends of one list with their full text. The size assertion has to come first: the table
// lists 20 array members, so passing it proves the rows are not empty before front() and back()
// are called.
TEST(ModuleMemberSignatures, ArrayListRunsFromLenToRepeat) {
    const Rows rows = module_member_signatures("array");
    ASSERT_EQ(rows.size(), listed_count("array"));
    EXPECT_EQ(rows.front(), (std::pair<std::string, std::string>{"len", "array.len(array)"}));
    EXPECT_EQ(rows.back(), (std::pair<std::string, std::string>{"repeat", "array.repeat(value, count)"}));
}

// Covers the ten names that normalize_module_alias folds plus g3d and graphics, which it leaves
// alone. Those two therefore show that the member lookup does more than apply that function.
TEST(ModuleMemberSignatures, AliasesFindTheirCanonicalList) {
    const struct {
        std::string asked;
        std::string canonical;
    } cases[] = {
        {"logging", "log"}, {"file", "fs"},    {"filesystem", "fs"}, {"ai", "nn"},
        {"py", "python"},   {"time", "datetime"}, {"web", "http"},   {"data", "json"},
        {"testing", "test"}, {"rng", "random"}, {"g3d", "graphics3d"}, {"graphics", "graphics3d"},
    };
    for (const auto& c : cases) {
        const Rows rows = module_member_signatures(c.asked);
        // Guards against a mistyped canonical name in the cases: it would count as 0 here, and two
        // empty results would then pass the comparisons below.
        ASSERT_NE(listed_count(c.canonical), 0u) << c.canonical;
        EXPECT_EQ(rows.size(), listed_count(c.canonical)) << c.asked;
        EXPECT_EQ(rows, module_member_signatures(c.canonical)) << c.asked;
        // Rows found through an alias still spell the canonical module, so asking for "web" gives
        // texts that start with "http.", not "web.".
        for (const auto& [member, text] : rows) {
            EXPECT_TRUE(text.starts_with(c.canonical + ".")) << c.asked << ": " << text;
        }
    }
}

// The lookup neither trims, ignores case nor accepts near matches. "graphics3D" fails on its last
// letter alone, and "log." on its trailing dot. An unknown name is an empty result rather than an
// error.
TEST(ModuleMemberSignatures, UnknownOrInexactNamesGiveNothing) {
    for (const std::string name : {"Array", " array", "array ", "", "arrays", "graphics3D", "log.", "file_"}) {
        // The name is printed in quotes so that a stray leading or trailing space, or an empty
        // name, can be seen in a failure message.
        EXPECT_TRUE(module_member_signatures(name).empty()) << '"' << name << '"';
    }
}

// Exact texts for a sample of the notations in use: optional parameters in brackets, variadic
// tails, two call forms joined by a bar, and calls with no parameters. Modules may be asked for by
// alias here, so graphics and g3d expect texts beginning with graphics3d.
TEST(ModuleMemberSignatures, QuotedRowsReadAsWritten) {
    const struct {
        std::string module;
        std::string member;
        std::string text;
    } cases[] = {
        {"array", "range", "array.range(end) | array.range(start, end, [step])"},
        {"math", "random", "math.random([max]) | math.random(min, max)"},
        {"random", "int", "random.int(max) | random.int(min, max)"},
        {"random", "integer", "random.integer(max) | random.integer(min, max)"},
        {"random", "float", "random.float([max]) | random.float(min, max)"},
        {"random", "number", "random.number([max]) | random.number(min, max)"},
        {"array", "slice", "array.slice(array, start, [end])"},
        {"array", "push", "array.push(array, value, ...)"},
        {"string", "chunks", "string.chunks(text, [max_chars], [overlap])"},
        {"json", "path", "json.path(value, path, [default])"},
        {"datetime", "diff", "datetime.diff(end_timestamp, start_timestamp)"},
        {"ffi", "call", "ffi.call(lib, symbol, signature, ...args)"},
        {"console", "line", "console.line([value, ...])"},
        {"console", "timeLog", "console.timeLog([label], [message...])"},
        {"async", "await_timeout", "async.await_timeout(task_id, milliseconds, [default])"},
        {"graphics", "identity", "graphics3d.identity()"},
        {"g3d", "cube", "graphics3d.cube([size], [center])"},
        {"autograd", "backward", "autograd.backward(tensor, [gradient], [retain_graph])"},
        {"llm", "next_schema_request_json",
         "llm.next_schema_request_json(model, messages, response, policy, tool_names, schema, "
         "[temperature], [name], [strict])"},
    };
    for (const auto& c : cases) {
        // Stays empty when the module has no such member, so a missing row fails the comparison
        // below just as a wrong text does.
        std::string found;
        for (const auto& [member, text] : module_member_signatures(c.module)) {
            if (member == c.member) found = text;
        }
        EXPECT_EQ(found, c.text) << c.module << "." << c.member;
    }
}

// Compares names by position, so a member that is merely moved fails as surely as one that is
// added or dropped.
TEST(ModuleMemberLists, MembersMatchTheFixedTableInOrder) {
    std::set<std::string_view> modules;
    for (const ModuleMembers& m : kMemberTable) {
        // A module listed twice would vanish in the set and go unnoticed by the comparison after
        // the loop, so the repeat is caught on insertion.
        EXPECT_TRUE(modules.insert(m.module).second) << m.module;
        EXPECT_EQ(member_names(module_member_signatures(std::string(m.module))), m.members) << m.module;
    }
    // Equality works both ways: a module added to kStdlibModules without a table entry fails, and
    // so does a table entry whose module is not in kStdlibModules.
    EXPECT_EQ(modules, std::set<std::string_view>(kStdlibModules.begin(), kStdlibModules.end()));
}

// A member completion shows is one the VM resolves.
TEST(ModuleMemberLists, ShownMembersCallABuiltin) {
    for (const ModuleMembers& m : kMemberTable) {
        for (const auto& [member, text] : module_member_signatures(std::string(m.module))) {
            EXPECT_FALSE(zevo::vm::module_builtin_name(m.module, member).empty()) << m.module << "." << member;
        }
    }
}

TEST(ModuleMemberLists, TextsNameTheirModuleAndMemberInTheLabelFormat) {
    // Counts rows that offer two call forms, not the forms themselves.
    std::size_t two_forms = 0;
    for (const ModuleMembers& m : kMemberTable) {
        // Created afresh for each module, because a member name has to be unique only within its
        // own module; load, for example, belongs to ffi, plugin, nn and tokenizer.
        std::set<std::string> seen;
        for (const auto& [member, text] : module_member_signatures(std::string(m.module))) {
            EXPECT_TRUE(seen.insert(member).second) << m.module << " repeats " << member;
            const std::string call = std::string(m.module) + "." + member + "(";
            EXPECT_TRUE(text.starts_with(call)) << text;
            EXPECT_TRUE(text.ends_with(")")) << text;
            if (std::size_t bar = text.find(" | "); bar != std::string::npos) {
                ++two_forms;
                // Skipping the three characters of the separator lands on the second form, which
                // must repeat the full module and member name, as in "array.range(end) |
                // array.range(start, end, [step])".
                EXPECT_TRUE(text.substr(bar + 3).starts_with(call)) << text;
            }
            // Takes what lies between the opening parenthesis and the first closing one. For
            // array.range the prefix is 12 characters and the first ")" is at index 15, giving
            // "end", so only the first form of a two-form row has its spacing checked. A call
            // without parameters gives an empty string.
            const std::string inner = text.substr(call.size(), text.find(')') - call.size());
            EXPECT_EQ(inner, ZevoStd::trim_lsp_text(inner)) << text;
            EXPECT_TRUE(zevo_test::well_spaced_parameter_list(inner)) << text;
        }
    }
    // The six are array.range, math.random, and int, integer, float and number of random. Adding
    // or dropping a second form anywhere means changing this total.
    EXPECT_EQ(two_forms, 6u);
}

// Ties each member text to the label of the builtin it runs. Only the split parameters are
// compared, since the member text starts with module and member while the label belongs to the
// flat builtin.
TEST(ModuleMemberLists, MembersTakeTheParametersOfTheBuiltinTheyCall) {
    std::map<std::string_view, std::string_view> labels;
    // Indexed by flat name so that each member needs one lookup. If a name came up twice, emplace
    // would keep the first label.
    for (const ZevoStd::BuiltinSignatureRow& row : ZevoStd::catalogued_builtins()) labels.emplace(row.name, row.label);
    std::size_t compared = 0;
    for (const ModuleMembers& m : kMemberTable) {
        for (const auto& [member, text] : module_member_signatures(std::string(m.module))) {
            const std::string flat = zevo::vm::module_builtin_name(m.module, member);
            auto hit = labels.find(flat);
            if (hit == labels.end()) continue;  // a builtin without a row
            ++compared;
            EXPECT_EQ(params_text(text), params_text(std::string(hit->second))) << text << " calls " << flat;
        }
    }
    // Members without a catalogued label are skipped above, so without this floor the test could
    // pass after comparing few rows or none, for instance if the flat names stopped matching the
    // catalogue.
    EXPECT_GT(compared, 500u);
}

// Both modules end with the same run of helpers, from url_parse to backoff_delays. A helper added
// to one list must be added to the other at the same place, and the count of 23 raised.
TEST(ModuleMemberLists, HttpAndCryptoShareTheirWebHelpers) {
    const Rows http = module_member_signatures("http");
    const Rows crypto = module_member_signatures("crypto");
    auto first_http = std::find_if(http.begin(), http.end(), [](const auto& r) { return r.first == "url_parse"; });
    auto first_crypto =
        std::find_if(crypto.begin(), crypto.end(), [](const auto& r) { return r.first == "url_parse"; });
    ASSERT_NE(first_http, http.end());
    ASSERT_NE(first_crypto, crypto.end());
    // Equal lengths let the loop below test only the http iterator: both then reach their ends
    // together and the crypto iterator is never read past its last row.
    ASSERT_EQ(http.end() - first_http, 23);
    ASSERT_EQ(crypto.end() - first_crypto, 23);
    for (; first_http != http.end(); ++first_http, ++first_crypto) {
        EXPECT_EQ(first_http->first, first_crypto->first);
        EXPECT_EQ(params_text(first_http->second), params_text(first_crypto->second)) << first_http->first;
        // Dropping "http." (5 characters) and "crypto." (7) leaves the member name and everything
        // after it, so the remaining texts must match character for character, which is stricter
        // than the parameter comparison above.
        EXPECT_EQ(first_http->second.substr(5), first_crypto->second.substr(7)) << first_http->first;
    }
}

}  // namespace
