// The members of the engine's built-in modules as the package manager
// documents them: one list per module, in the order that numbers the
// entries. The signature texts come from the engine's own member tables
// (headers both programs compile); a list that shows other members, in
// another order or with its own frozen parameter names, names its rows here
// and gives a text only where it differs. The parameter names are frozen:
// generated docs and registry search output show them, so renaming one
// changes published pages.

#include "docs/builtin_catalogue.h"

#include <array>
#include <cstddef>
#include <span>

namespace ZevoPkg::builtin_catalogue {

namespace {

namespace member_signatures = ZevoStd::member_signatures;

// A listed member: its own text, or empty to take the shared one.
struct Row {
    // Serves both as the key searched for in the shared list and as the name the catalogue
    // publishes.
    std::string_view member;
    // The default lets a row be written as {"zeros"} alone; an empty text is the sign to search
    // the shared list.
    std::string_view own = {};
};

// The rows' entries, each text taken from the shared list unless the row
// has its own; a row that names no shared member and has no text of its own
// stops the build.
template <std::size_t N>
consteval std::array<CatalogueEntry, N> resolve(const Row (&rows)[N], std::span<const CatalogueEntry> shared) {
    // N is deduced from the row array, so the result has exactly one entry per row, in row order,
    // and adding a row needs no count changed.
    std::array<CatalogueEntry, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        std::string_view text = rows[i].own;
        // The test for an empty text does two jobs: a row with its own text skips the search, and
        // the search ends at the first shared member that matches.
        for (std::size_t j = 0; text.empty() && j < shared.size(); ++j) {
            if (shared[j].member == rows[i].member) text = shared[j].signature;
        }
        // A throw reached during constant evaluation is a compile error, so a misspelt member
        // without its own text cannot get into the program. A row with its own text is never
        // looked up, so its member name has to be checked by hand.
        if (text.empty()) throw "catalogue row names no shared member";
        out[i] = {rows[i].member, text};
    }
    return out;
}

// A new shared member does not show up here until a row is added for it. The four rows with a text
// of their own, such as transpose with its bracketed axes, do not follow later changes to the
// shared signature.
constexpr Row kAutogradRows[] = {
    {"tensor"},
    {"parameter", "autograd.parameter(data, [dtype_or_options])"},
    {"zeros"}, {"ones"}, {"randn"}, {"data"}, {"grad"}, {"dtype"}, {"device"}, {"to"}, {"storage_bytes"},
    {"cast"}, {"shape"}, {"numel"}, {"limits"}, {"item"}, {"detach"}, {"requires_grad"},
    {"set_requires_grad"}, {"add"}, {"sub"}, {"mul"}, {"div"}, {"neg"}, {"reshape"}, {"matmul"},
    {"transpose", "autograd.transpose(tensor, [axis1], [axis2])"},
    {"linear", "autograd.linear(input, weights, [bias])"},
    {"relu"}, {"tanh"}, {"sigmoid"}, {"gelu"}, {"layer_norm"}, {"embedding"},
    {"causal_attention", "autograd.causal_attention(query, key, value, [options])"},
    {"softmax"}, {"sum"}, {"mean"}, {"mse"}, {"bce"}, {"bce_logits"}, {"cross_entropy"},
    {"cross_entropy_ids"}, {"backward"}, {"zero_grad"}, {"sgd"}, {"adam"}, {"reset_optimizer"}, {"grad_norm"},
    {"clip_grad_norm"}, {"save_checkpoint"}, {"load_checkpoint"}, {"cuda_available"}, {"cuda_info"},
    {"cuda_stats"}, {"cuda_reset_stats"}, {"cuda_synchronize"}, {"save_safetensors"}, {"load_safetensors"},
    {"save_onnx_weights"}, {"load_onnx_weights"}, {"all_reduce_gradients"},
};
// The module name given here selects the list the rows are checked against. The array is a
// constant with static storage, so the view that kModuleList takes of it stays valid.
constexpr auto kAutograd = resolve(kAutogradRows, member_signatures::of("autograd"));

// No row has its own text, so this list only fixes which members are shown and in what order; each
// signature follows the engine's table.
constexpr Row kFsRows[] = {
    {"read"}, {"write"}, {"read_json"}, {"write_json"}, {"read_bytes"}, {"write_bytes"}, {"sha256"},
    {"append"}, {"exists"}, {"delete"}, {"remove_tree"}, {"list"}, {"walk"}, {"glob"}, {"mkdir"}, {"cwd"},
    {"join"}, {"basename"}, {"dirname"}, {"copy"}, {"move"},
};
constexpr auto kFs = resolve(kFsRows, member_signatures::of("fs"));

// Five rows carry their own text, each with a bracketed last parameter. Such a text is published
// whole, so it must repeat the module and member name as written in the row.
constexpr Row kJsonRows[] = {
    {"parse"}, {"try_parse"}, {"stringify"}, {"pretty"}, {"path"}, {"get_path"}, {"has_path"},
    {"merge_patch"}, {"delete_path"}, {"set_path"}, {"schema_validate"}, {"schema_errors"},
    {"schema_to_json_schema"}, {"to_json_schema"}, {"template_render"},
    {"pluck", "json.pluck(rows, path, [default])"},
    {"count_by"}, {"group_by"},
    {"sort_by", "json.sort_by(rows, path, [descending])"},
    {"jsonl_parse"},
    {"jsonl_stringify", "json.jsonl_stringify(rows, [trailing_newline])"},
    {"sse_parse"}, {"sse_data"},
    {"csv_parse", "json.csv_parse(text, [has_header])"},
    {"csv_stringify", "json.csv_stringify(rows, [headers])"},
    {"ini_parse"}, {"ini_stringify"},
};
constexpr auto kJson = resolve(kJsonRows, member_signatures::of("json"));

// Only messages differs from the shared text, with its bracketed parameter placed before the plain
// one.
constexpr Row kLlmRows[] = {
    {"message"},
    {"messages", "llm.messages([system], user)"},
    {"rag_messages"}, {"request"}, {"request_json"}, {"response_schema"}, {"request_schema"},
    {"request_schema_json"}, {"tools"}, {"tool_schemas"}, {"request_tools"}, {"request_tools_json"},
    {"request_tools_schema"}, {"request_tools_schema_json"}, {"extract_text"}, {"extract_json"}, {"usage"},
    {"cost"}, {"budget"}, {"tool_calls"}, {"tool_result"}, {"run_tools"}, {"next_messages"}, {"next_request"},
    {"next_request_json"}, {"next_schema_request"}, {"next_schema_request_json"}, {"stream_text"}, {"chat"},
    {"chat_request"},
};
constexpr auto kLlm = resolve(kLlmRows, member_signatures::of("llm"));

// The four severity members show a single message parameter through their own texts, while the
// set-up members take the shared signatures.
constexpr Row kLogRows[] = {
    {"set_file"}, {"set_json"}, {"set_level"}, {"get_level"}, {"level"}, {"event"},
    {"debug", "log.debug(message)"},
    {"info", "log.info(message)"},
    {"warn", "log.warn(message)"},
    {"error", "log.error(message)"},
};
constexpr auto kLog = resolve(kLogRows, member_signatures::of("log"));

// sqrt alone has a frozen text; rewording it in the engine's table would not change what is shown
// here.
constexpr Row kMathRows[] = {
    {"sqrt", "math.sqrt(value)"},
    {"sin"}, {"cos"}, {"tan"}, {"floor"}, {"ceil"}, {"round"}, {"abs"}, {"sign"}, {"pow"}, {"min"}, {"max"},
    {"clamp"}, {"random"},
};
constexpr auto kMath = resolve(kMathRows, member_signatures::of("math"));

// cwd is also a member of fs. The two do not clash, because each list is resolved against its own
// module's signatures.
constexpr Row kOsRows[] = {
    {"env_get"}, {"env_require"}, {"env_set"}, {"env_load"}, {"argv"}, {"argc"}, {"script_name"}, {"cwd"},
    {"home_dir"}, {"temp_dir"}, {"path_separator"}, {"name"}, {"is_windows"}, {"which"}, {"cmd_exists"},
    {"cmd_quote"}, {"cmd_join"}, {"run"}, {"run_checked"},
    {"cmd", "os.cmd(command)"},
    {"sleep_ms"}, {"wait"},
};
constexpr auto kOs = resolve(kOsRows, member_signatures::of("os"));

// Every row relies on the shared list, so removing or renaming one of these members there stops
// the build at the next line of code.
constexpr Row kRandomRows[] = {
    {"seed"}, {"int"}, {"float"}, {"bool"}, {"choice"}, {"shuffle"}, {"bytes"}, {"uuid"},
};
constexpr auto kRandom = resolve(kRandomRows, member_signatures::of("random"));

// The six rows with their own text all end in a bracketed message. ne and neq are separate
// entries, so a change to the wording of one has to be made in the other as well.
constexpr Row kTestRows[] = {
    {"assert"}, {"eq"},
    {"ne", "test.ne(actual, expected, [message])"},
    {"neq", "test.neq(actual, expected, [message])"},
    {"contains", "test.contains(container, value, [message])"},
    {"not_contains", "test.not_contains(container, value, [message])"},
    {"match"},
    {"type", "test.type(value, type, [message])"},
    {"len"},
    {"between", "test.between(value, min, max, [message])"},
    {"approx"}, {"check"}, {"check_eq"}, {"check_match"}, {"summary"}, {"report"},
};
constexpr auto kTest = resolve(kTestRows, member_signatures::of("test"));

// The eight rows from neg3 to transform4 carry their own texts; the rows around them are looked
// up. Moving a row between the groups changes its place in the published order, not just the
// layout.
constexpr Row kVectorRows[] = {
    {"vec3"}, {"add"}, {"dot"}, {"scale"}, {"norm"}, {"add3"}, {"sub3"}, {"dot3"}, {"cross"}, {"scale3"},
    {"norm3"}, {"normalize3"}, {"distance3"},
    {"neg3", "vector.neg3(a)"},
    {"lerp3", "vector.lerp3(a, b, t)"},
    {"midpoint3", "vector.midpoint3(a, b)"},
    {"project3", "vector.project3(a, b)"},
    {"reject3", "vector.reject3(a, b)"},
    {"reflect3", "vector.reflect3(a, normal)"},
    {"angle3", "vector.angle3(a, b)"},
    {"transform4", "vector.transform4(matrix, point)"},
    {"cosine"}, {"normalize"}, {"search"},
};
constexpr auto kVector = resolve(kVectorRows, member_signatures::of("vector"));

// The order is part of the output and is not alphabetical: fs stands before dict, and path before
// media. Sorting the list, or inserting a module in the middle, would renumber the entries that
// follow. A module given as member_signatures::of(...) shows the engine's whole list and picks up
// new members by itself, whereas one given as a resolved array shows only its rows. When a module
// gets rows of its own, its entry here must be switched to the resolved array, or the rows have no
// effect.
constexpr CatalogueModule kModuleList[] = {
    {"array", member_signatures::of("array")},
    {"async", member_signatures::of("async")},
    {"autograd", kAutograd},
    {"cli", member_signatures::of("cli")},
    {"crypto", member_signatures::of("crypto")},
    {"dataset", member_signatures::of("dataset")},
    {"datetime", member_signatures::of("datetime")},
    {"db", member_signatures::of("db")},
    {"fs", kFs},
    {"dict", member_signatures::of("dict")},
    {"ffi", member_signatures::of("ffi")},
    {"graphics3d", member_signatures::of("graphics3d")},
    {"http", member_signatures::of("http")},
    {"json", kJson},
    {"llm", kLlm},
    {"log", kLog},
    {"math", kMath},
    {"nn", member_signatures::of("nn")},
    {"os", kOs},
    {"path", member_signatures::of("path")},
    {"media", member_signatures::of("media")},
    {"plugin", member_signatures::of("plugin")},
    {"python", member_signatures::of("python")},
    {"rag", member_signatures::of("rag")},
    {"random", kRandom},
    {"regex", member_signatures::of("regex")},
    {"set", member_signatures::of("set")},
    {"stream", member_signatures::of("stream")},
    {"string", member_signatures::of("string")},
    {"tensor", member_signatures::of("tensor")},
    {"test", kTest},
    {"tokenizer", member_signatures::of("tokenizer")},
    {"tool", member_signatures::of("tool")},
    {"vector", kVector},
};

}  // namespace

// A view of the constant table above, which is private to this source; nothing is copied. Its
// initialiser is a constant expression, so it can be read even while other globals are still being
// constructed.
const std::span<const CatalogueModule> kModules = kModuleList;

}  // namespace ZevoPkg::builtin_catalogue
