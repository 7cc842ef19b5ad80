// The package manager's catalogue of the engine's built-in modules: the
// module table, the member lists with their frozen signature texts, and the
// alias folding shared with the engine.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex_wrapper.h"
#include "docs/builtin_modules.h"

namespace {

using namespace ZevoPkg;

// What is expected of one module. The first text in quoted must also be the module's first entry,
// so its order matters there; the other texts are looked up as a set.
struct ModuleRow {
    std::string_view name;
    // The number of members in the module. A new member changes this and the total checked at the
    // end of the first test.
    std::size_t count;
    std::vector<std::string_view> quoted;  // the texts pinned for this module
};

// Per module in table order: its entry count and the texts that stand fixed
// (first entry, every optional or variadic parameter, both calling forms).
const std::vector<ModuleRow> kRows = {
    {"array", 20,
     {"array.len(array)",
      "array.slice(array, start, [end])",
      "array.concat(array, ...)",
      "array.push(array, value, ...)",
      "array.flatten(array, [depth])",
      "array.range(end) | array.range(start, end, [step])",
      "array.zip(array, ...)"}},
    {"async", 27,
     {"async.cmd(command, [scope_id])",
      "async.http_get(url, [scope_id])",
      "async.http_request(spec, [scope_id])",
      "async.sleep(milliseconds, [scope_id])",
      "async.zevo(spec, [scope_id])",
      "async.scope_close(scope_id, [milliseconds])",
      "async.scope_join(scope_id, [milliseconds])",
      "async.await_timeout(task_id, milliseconds, [default])",
      "async.any(task_ids, [milliseconds], [default])",
      "async.all_timeout(task_ids, milliseconds, [default])"}},
    {"autograd", 62,
     {"autograd.tensor(data, [options])",
      "autograd.parameter(data, [dtype_or_options])",
      "autograd.zeros(shape, [options])",
      "autograd.ones(shape, [options])",
      "autograd.randn(shape, [options])",
      "autograd.matmul(a, b, [options])",
      "autograd.transpose(tensor, [axis1], [axis2])",
      "autograd.linear(input, weights, [bias])",
      "autograd.layer_norm(tensor, [weight], [bias], [epsilon])",
      "autograd.causal_attention(query, key, value, [options])",
      "autograd.backward(tensor, [gradient], [retain_graph])",
      "autograd.sgd(parameters, learning_rate, [options])",
      "autograd.adam(parameters, learning_rate, [options])",
      "autograd.save_checkpoint(state_dict, path, [options])",
      "autograd.load_checkpoint(path, [options])",
      "autograd.load_safetensors(path, [options])",
      "autograd.load_onnx_weights(path, [options])"}},
    {"cli", 4,
     {"cli.parse(text, [value_flags])"}},
    {"crypto", 38,
     {"crypto.sha256(text)",
      "crypto.headers_merge(headers, ...)",
      "crypto.headers_get(headers, name, [default])",
      "crypto.headers_redact(headers, [names], [mask])",
      "crypto.cookie_get(header_or_cookies, name, [default])",
      "crypto.content_type(headers_or_value, [default])",
      "crypto.charset(headers_or_value, [default])",
      "crypto.retry_after(headers_or_value, [default_ms])",
      "crypto.backoff_delays(attempts, [base_ms], [factor], [max_ms])"}},
    {"dataset", 6,
     {"dataset.pack_text(source, tokenizer, path, [options])",
      "dataset.open(path, [options])",
      "dataset.reset(loader, [epoch])"}},
    {"datetime", 8,
     {"datetime.now()",
      "datetime.parse(text, [format])",
      "datetime.parts(timestamp, [utc])"}},
    {"db", 12,
     {"db.set(path, key, value)",
      "db.get(path, key, [default])",
      "db.count(path, [criteria])",
      "db.query(path, [criteria], [options])"}},
    {"fs", 21,
     {"fs.read(path)",
      "fs.walk(path, [extension])",
      "fs.join(part, ...)",
      "fs.copy(src, dst, [overwrite])",
      "fs.move(src, dst, [overwrite])"}},
    {"dict", 7,
     {"dict.keys(dict)",
      "dict.merge(dict, ...)",
      "dict.get_path(value, path, [default])"}},
    {"ffi", 2,
     {"ffi.load(path)",
      "ffi.call(lib, symbol, signature, ...args)"}},
    {"graphics3d", 10,
     {"graphics3d.identity()",
      "graphics3d.cube([size], [center])",
      "graphics3d.project(point, camera, [width], [height])"}},
    {"http", 37,
     {"http.get(url)",
      "http.post(url, body, [content_type])",
      "http.request_retry(spec, [attempts], [delay_ms])",
      "http.request_retry_json(spec, [attempts], [delay_ms])",
      "http.request_retry_json_checked(spec, [attempts], [delay_ms])",
      "http.serve_static(path, [port])",
      "http.serve_routes(routes, [port])",
      "http.headers_merge(headers, ...)",
      "http.headers_get(headers, name, [default])",
      "http.headers_redact(headers, [names], [mask])",
      "http.cookie_get(header_or_cookies, name, [default])",
      "http.content_type(headers_or_value, [default])",
      "http.charset(headers_or_value, [default])",
      "http.retry_after(headers_or_value, [default_ms])",
      "http.backoff_delays(attempts, [base_ms], [factor], [max_ms])"}},
    // No render: the engine's json module has no such member to call.
    {"json", 27,
     {"json.parse(text)",
      "json.try_parse(text, [fallback])",
      "json.pretty(value, [indent])",
      "json.path(value, path, [default])",
      "json.get_path(value, path, [default])",
      "json.schema_to_json_schema(schema, [strict])",
      "json.to_json_schema(schema, [strict])",
      "json.template_render(text, data, [missing])",
      "json.pluck(rows, path, [default])",
      "json.sort_by(rows, path, [descending])",
      "json.jsonl_stringify(rows, [trailing_newline])",
      "json.sse_data(text, [parse_json])",
      "json.csv_parse(text, [has_header])",
      "json.csv_stringify(rows, [headers])"}},
    {"llm", 30,
     {"llm.message(role, content)",
      "llm.messages([system], user)",
      "llm.rag_messages(question, context, [system])",
      "llm.request(model, messages, [temperature])",
      "llm.request_json(model, messages, [temperature])",
      "llm.response_schema(name, schema, [strict])",
      "llm.request_schema(model, messages, schema, [temperature], [name], [strict])",
      "llm.request_schema_json(model, messages, schema, [temperature], [name], [strict])",
      "llm.tools([names])",
      "llm.tool_schemas([names])",
      "llm.request_tools(model, messages, tool_names, [temperature])",
      "llm.request_tools_json(model, messages, tool_names, [temperature])",
      "llm.request_tools_schema(model, messages, tool_names, schema, [temperature], [name], [strict])",
      "llm.request_tools_schema_json(model, messages, tool_names, schema, [temperature], [name], [strict])",
      "llm.extract_json(response, [schema])",
      "llm.next_request(model, messages, response, policy, tool_names, [temperature])",
      "llm.next_request_json(model, messages, response, policy, tool_names, [temperature])",
      "llm.next_schema_request(model, messages, response, policy, tool_names, schema, [temperature], [name], [strict])",
      "llm.next_schema_request_json(model, messages, response, policy, tool_names, schema, [temperature], [name], [strict])",
      "llm.chat(endpoint, api_key, model, messages, [temperature])"}},
    {"log", 10,
     {"log.set_file(path, [append])",
      "log.level([level])",
      "log.event(level, message, [fields])"}},
    {"math", 14,
     {"math.sqrt(value)",
      "math.min(value, ...)",
      "math.max(value, ...)",
      "math.random([max]) | math.random(min, max)"}},
    {"nn", 13,
     {"nn.mlp(layer_sizes, [options])",
      "nn.train(model, inputs, targets, [options])",
      "nn.classify(model, inputs, [threshold])",
      "nn.evaluate(model, inputs, targets, [options])",
      "nn.split(inputs, targets, [options])"}},
    {"os", 22,
     {"os.env_get(name, [default])",
      "os.env_load(path, [override])"}},
    {"path", 8,
     {"path.join(part, ...)",
      "path.relative(path, [base])"}},
    {"media", 6,
     {"media.available([ffmpeg_path])",
      "media.ffmpeg_available([ffmpeg_path])",
      "media.frame_to_text(pixels, [options])",
      "media.ascii_frames(path, [options])",
      "media.video_to_text(path, [options])",
      "media.video_text_frames(path, [options])"}},
    {"plugin", 5,
     {"plugin.load(path)",
      "plugin.call(plugin, export, ...args)"}},
    {"python", 5,
     {"python.available()",
      "python.call(module, function, [args], [kwargs])",
      "python.call_json(module, function, [args], [kwargs])"}},
    {"rag", 4,
     {"rag.context(query, docs, [k], [embedding_field], [text_field])",
      "rag.sources(query, docs, [k], [embedding_field], [text_field], [title_field])",
      "rag.prepare(question, query, docs, [k], [embedding_field], [text_field], [system], [title_field])",
      "rag.messages(question, context, [system])"}},
    {"random", 8,
     {"random.seed(seed)",
      "random.int(max) | random.int(min, max)",
      "random.float([max]) | random.float(min, max)",
      "random.bool([probability])"}},
    {"regex", 7,
     {"regex.match(text, pattern)"}},
    {"set", 6,
     {"set.union(array, ...)",
      "set.intersection(array, ...)",
      "set.difference(array, ...)"}},
    {"stream", 14,
     {"stream.from(array_or_text)",
      "stream.map(stream, path, [fallback])",
      "stream.window(stream, size, [step])",
      "stream.join(stream, [separator])",
      "stream.sum(stream, [path])",
      "stream.avg(stream, [path])"}},
    {"string", 20,
     {"string.len(text)",
      "string.sub(text, start, [end])",
      "string.pad_left(text, width, [fill])",
      "string.pad_right(text, width, [fill])",
      "string.chunks(text, [max_chars], [overlap])"}},
    {"tensor", 19,
     {"tensor.shape(tensor)"}},
    {"test", 16,
     {"test.assert(condition, [message])",
      "test.eq(actual, expected, [message])",
      "test.ne(actual, expected, [message])",
      "test.neq(actual, expected, [message])",
      "test.contains(container, value, [message])",
      "test.not_contains(container, value, [message])",
      "test.match(text, pattern, [message])",
      "test.type(value, type, [message])",
      "test.len(value, length, [message])",
      "test.between(value, min, max, [message])",
      "test.approx(actual, expected, [epsilon], [message])",
      "test.check(name, condition, [message])",
      "test.check_eq(name, actual, expected, [message])",
      "test.check_match(name, text, pattern, [message])",
      "test.report(results, [title])"}},
    {"tokenizer", 6,
     {"tokenizer.byte([options])",
      "tokenizer.encode(tokenizer, text, [options])",
      "tokenizer.decode(tokenizer, ids, [options])"}},
    {"tool", 7,
     {"tool.call(spec)"}},
    {"vector", 24,
     {"vector.vec3(x, y, z)",
      "vector.search(query, rows, [k], [field])"}},
};

// One calling form: module.member(params), parameters joined by ", ", each
// a name, [name], or a last "..." / "...name".
bool well_formed(std::string_view text, std::string_view module, std::string_view member) {
    // A parameter is a bare name or a name in square brackets, in lower case letters, digits and
    // underscores.
    const std::string param = R"re((?:\[[a-z0-9_]+\]|[a-z0-9_]+))re";
    // The variadic part is three dots, with or without a name: array.push ends in "...", ffi.call
    // in "...args".
    const std::string tail = R"re((?:\.\.\.(?:[a-z0-9_]+)?))re";
    // The list as a whole is optional, so datetime.now() passes. The tail may follow other
    // parameters or stand alone, but nothing can come after it, which keeps the variadic part
    // last.
    const std::string params = "(?:(?:" + param + "(?:, " + param + ")*(?:, " + tail + ")?)|" + tail + ")?";
    // The dot and the parentheses are escaped, while module and member go into the pattern as they
    // are. This works as long as both are plain identifiers without characters that mean something
    // in a regular expression.
    const std::string form = std::string(module) + "\\." + std::string(member) + "\\(" + params + "\\)";
    // The anchors make the pattern cover the whole text. A second form after " | " must repeat the
    // same module and member, as in "array.range(end) | array.range(start, end, [step])". The
    // shared pointer stays in a local variable because the matcher below works on the object it
    // owns.
    const std::shared_ptr<const ZevoStd::Regex> re = ZevoStd::Regex::compile("^" + form + "(?: \\| " + form + ")?$");
    ZevoStd::RegexMatches m(*re, text);
    return m.next();
}

// Walks the expected rows and the engine's module table side by side. Each signature has to
// satisfy the grammar, and those with optional or variadic parts must also match a pinned text, so
// a change to either shows up here.
TEST(PkgBuiltinCatalogue, EveryModuleItsCountTextsAndForm) {
    // This is an ASSERT because the loop uses one index for both tables; with different lengths it
    // could read past the end of the shorter one.
    ASSERT_EQ(kRows.size(), kBuiltinStdlibModules.size());
    // Both counters run over all modules and are compared after the loop.
    std::size_t total = 0, two_forms = 0;
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const ModuleRow& row = kRows[i];
        // Adds the module name to each failure in this round, since the checks below do not all
        // name it.
        SCOPED_TRACE(std::string(row.name));
        // Compares by position, so the order of the module table is fixed as well as its contents.
        EXPECT_EQ(kBuiltinStdlibModules[i], row.name);
        EXPECT_TRUE(is_builtin_stdlib_module_name(row.name));
        // A module's real name folds to itself; the aliases are tested separately below.
        EXPECT_EQ(canonical_stdlib_module(row.name), row.name);
        const std::vector<PackageInfoSymbol> symbols = builtin_stdlib_module_symbols(row.name);
        // Stops before front() is called on a list that may be empty. The counts in the table are
        // all above zero, so a match guarantees a first entry.
        ASSERT_EQ(symbols.size(), row.count);
        total += symbols.size();
        EXPECT_EQ(symbols.front().signature, row.quoted.front());
        // pinned starts as a copy of the expected texts and is emptied as they turn up. members
        // collects the names already seen in this module.
        std::set<std::string> members, pinned(row.quoted.begin(), row.quoted.end());
        for (std::size_t k = 0; k < symbols.size(); ++k) {
            const PackageInfoSymbol& s = symbols[k];
            // Nested inside the module's trace, so a failure names both the module and the
            // signature.
            SCOPED_TRACE(s.signature);
            EXPECT_EQ(s.kind, "function");
            // The source is not a file path but "builtin:" and the module name, for instance
            // "builtin:array".
            EXPECT_EQ(s.source, "builtin:" + std::string(row.name));
            EXPECT_EQ(s.line, static_cast<std::int32_t>(k + 1));
            // insert() reports false in second when the name is already there. Names need to be
            // unique within a module only; len, for one, occurs in several.
            EXPECT_TRUE(members.insert(s.name).second) << "duplicate member";
            // The text must open with the entry's own module and member. The length adds one for
            // the dot and one for the parenthesis: "array.len(" is 5 + 1 + 3 + 1 = 10 characters.
            EXPECT_EQ(s.signature.substr(0, row.name.size() + 1 + s.name.size() + 1),
                      std::string(row.name) + "." + s.name + "(");
            EXPECT_TRUE(well_formed(s.signature, row.name, s.name));
            // A second check on the bare character set, independent of the regular expression: it
            // finds an upper case letter, a tab or a quote even if the pattern were loosened.
            EXPECT_EQ(s.signature.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_ ,.[]()|"), std::string::npos);
            // The separator with its blanks marks an entry that can be called in two ways; such an
            // entry still counts as one member.
            if (s.signature.find(" | ") != std::string::npos) ++two_forms;
            // Every text with an optional or variadic part is one of the pinned ones.
            if (!pinned.count(s.signature)) {
                // A text outside the pinned list must have required parameters only and a single
                // form. Giving a member an optional parameter thus fails here until its full
                // signature is added to the module's row.
                EXPECT_EQ(s.signature.find_first_of("[|"), std::string::npos);
                EXPECT_EQ(s.signature.find("..."), std::string::npos);
            }
            // Ticks the text off. For a signature that was not pinned this erases nothing.
            pinned.erase(s.signature);
        }
        // What is left was expected but not produced by the catalogue, for example after a
        // parameter was renamed. The message is evaluated only when the check fails, so begin() is
        // not dereferenced on an empty set.
        EXPECT_TRUE(pinned.empty()) << "pinned text missing: " << *pinned.begin();
    }
    // The total equals the sum of the counts in the table. It has to be changed along with a row's
    // count when a member is added or removed.
    EXPECT_EQ(total, 525u);
    // The four are array.range, math.random, random.int and random.float.
    EXPECT_EQ(two_forms, 4u);
}

// Aliases must lead to the same entries as the real name, and a name that is neither must be
// refused by the lookups without an error.
TEST(PkgBuiltinCatalogue, AliasesFoldAndOtherNamesAreNotBuiltIn) {
    // The name asked for, the module it stands for, and that module's entry count, which repeats
    // the number in the table above and has to change with it.
    struct Case {
        std::string_view asked, module;
        std::size_t count;
    } cases[] = {
        {"logging", "log", 10}, {"graphics", "graphics3d", 10}, {"g3d", "graphics3d", 10}, {"ai", "nn", 13},
        {"file", "fs", 21},     {"filesystem", "fs", 21},       {"time", "datetime", 8},     {"web", "http", 37},
        {"data", "json", 27},   {"testing", "test", 16},        {"rng", "random", 8},        {"py", "python", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.asked));
        EXPECT_TRUE(is_builtin_stdlib_module_name(c.asked));
        EXPECT_EQ(canonical_stdlib_module(c.asked), c.module);
        const std::vector<PackageInfoSymbol> symbols = builtin_stdlib_module_symbols(c.asked);
        // The count ties the alias to the full list of its module; an empty result would otherwise
        // pass the loop below without a single check.
        ASSERT_EQ(symbols.size(), c.count);
        // The source carries the real module name, not the alias: asking for "web" gives
        // "builtin:http".
        for (const PackageInfoSymbol& s : symbols) EXPECT_EQ(s.source, "builtin:" + std::string(c.module));
    }
    const std::vector<PackageInfoSymbol> log = builtin_stdlib_module_symbols("logging");
    EXPECT_EQ(log.front().name, "set_file");
    EXPECT_EQ(log.front().signature, "log.set_file(path, [append])");
    EXPECT_EQ(log.back().name, "error");
    EXPECT_EQ(log.back().line, 10);

    // The comparison is exact. Upper case, a blank before or after, the empty name and a near miss
    // such as "arrays" are not folded to a module.
    for (std::string_view name : {"console", "JSON", " json", "json ", "", "Logging", "graphics3d ", "arrays"}) {
        EXPECT_FALSE(is_builtin_stdlib_module_name(name)) << name;
        // An unknown name gives an empty list, so a caller that needs to tell it apart can test
        // for that or ask is_builtin_stdlib_module_name().
        EXPECT_TRUE(builtin_stdlib_module_symbols(name).empty()) << name;
        // An unknown name comes back unchanged. The result of canonical_stdlib_module() alone
        // therefore does not show whether a module exists.
        EXPECT_EQ(canonical_stdlib_module(name), name);
    }
}

// The same member name may stand in several modules, each with its own parameters and its own
// line, so an entry is identified by module and name together.
TEST(PkgBuiltinCatalogue, OneMemberNameInSeveralModules) {
    // The lines follow from the position in each list: len comes first in array and string, and
    // ninth in test.
    struct Case {
        std::string_view module, signature;
        std::int32_t line;
    } cases[] = {{"array", "array.len(array)", 1}, {"string", "string.len(text)", 1},
                 {"test", "test.len(value, length, [message])", 9}};
    for (const Case& c : cases) {
        // Without this flag a module that lost its len would pass, since the checks in the loop
        // would simply not run.
        bool seen = false;
        for (const PackageInfoSymbol& s : builtin_stdlib_module_symbols(c.module)) {
            // The other members are passed over; the loop goes on after a hit, so a second len in
            // the same module would be checked against the same line and fail.
            if (s.name != "len") continue;
            seen = true;
            EXPECT_EQ(s.signature, c.signature);
            EXPECT_EQ(s.line, c.line);
            EXPECT_EQ(s.source, "builtin:" + std::string(c.module));
        }
        EXPECT_TRUE(seen) << c.module;
    }
    const std::vector<PackageInfoSymbol> math = builtin_stdlib_module_symbols("math");
    EXPECT_EQ(math[13].name, "random");
    EXPECT_EQ(math[13].line, 14);
    EXPECT_EQ(math[13].signature, "math.random([max]) | math.random(min, max)");
}

}  // namespace
