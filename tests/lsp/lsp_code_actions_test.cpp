/*
 * Pins the exact JSON text that lsp_code_actions returns for small Zevo sources: missing block
 * ends, sensitive values in log calls, direct tool calls, weak policies and old call forms. Table
 * rows describe their expected edits with action(), and check() joins them with list() and
 * compares strings, so key order and the order of actions count too. Positions are zero-based
 * lines and characters with an exclusive end. The last test calls two helpers directly, one that
 * finds where a call closes and one that splits its arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/lsp_code_actions.h"

using namespace zevo::lsp;

namespace {

const std::string kUri = "file:///q.zevo";

// The parts are pasted in unescaped, so new_text must already be escaped for JSON: "end\\n" in C++
// puts a backslash and an n into the answer. One line number serves both ends of the range, so an
// edit across lines cannot be expressed.
std::string action(const std::string& title, int line, int start, int end, const std::string& new_text) {
    return R"({"title":")" + title + R"(","kind":"quickfix","edit":{"changes":{")" + kUri +
           R"(":[{"range":{"start":{"line":)" + std::to_string(line) + ",\"character\":" + std::to_string(start) +
           "},\"end\":{\"line\":" + std::to_string(line) + ",\"character\":" + std::to_string(end) +
           "}},\"newText\":\"" + new_text + "\"}]}}}";
}

std::string list(const std::vector<std::string>& actions) {
    std::string out = "[";
    for (std::size_t i = 0; i < actions.size(); ++i) out += (i ? "," : "") + actions[i];
    return out + "]";
}

struct Case {
    const char* name;
    std::string text;
    // In the order the actions are returned; empty stands for the answer [], meaning that nothing
    // may be offered.
    std::vector<std::string> expected;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(lsp_code_actions(kUri, c.text), list(c.expected)) << c.name;
}

const std::string kEnd = "Insert missing end";
const std::string kRedact = "Wrap sensitive headers with headers_redact";
const std::string kWrap = "Wrap tool_call with tool_call_policy";
const std::string kStarter = "Replace empty tool policy with starter policy";
// A raw string keeps its backslashes, so these quotes are already escaped for the JSON value that
// action() builds.
const std::string kStarterText =
    R"({tools: [\"http_get\"], url_prefixes: [\"file://\"], http_methods: [\"GET\"], allow_shell: false})";

TEST(LspCodeActions, MissingEnd) {
    check({
        {"after a final line feed", "if ready then\n  go()\n", {action(kEnd, 2, 0, 0, "end\\n")}},
        {"without one", "if ready then\n  go()", {action(kEnd, 1, 6, 6, "\\nend\\n")}},
        {"two open blocks, one end", "while a do\nfor i do\n", {action(kEnd, 2, 0, 0, "end\\n")}},
        {"an extra end opens nothing", "end\nprint(1)\n", {}},
        {"a one-line block", "if x then print(1) end\n", {}},
        {"try opens a block", "try\n", {action(kEnd, 1, 0, 0, "end\\n")}},
        {"empty text", "", {}},
    });
    // The edit is keyed by the document's URI; with an empty one the answer is empty although a
    // block is open.
    EXPECT_EQ(lsp_code_actions("", "if a then\n"), "[]");
}

// A name becomes sensitive when it is assigned from sensitive text and stops being so when
// assigned from headers_redact. Lines take effect in order, so a later assignment does not reach
// back. The edit covers the argument alone: in log_info(msg, h) the h stands at 14, which gives
// the range 14 to 15.
TEST(LspCodeActions, CredentialRedaction) {
    check({
        {"a tracked name logged", "h is auth_bearer(token)\nlog_info(msg, h)\n",
         {action(kRedact, 1, 14, 15, "headers_redact(h)")}},
        {"redacted before logging", "h is auth_bearer(token)\nh is headers_redact(h)\nlog_info(msg, h)\n", {}},
        {"a print command", "print token\n", {action(kRedact, 0, 6, 11, "headers_redact(token)")}},
        {"print as a call", "print(token)\n", {}},
        {"the pattern ignores case", "print Authorization\n",
         {action(kRedact, 0, 6, 19, "headers_redact(Authorization)")}},
        {"only the tracked argument", "b is secret\nlog_info(a, b)\n", {action(kRedact, 1, 12, 13, "headers_redact(b)")}},
        {"the first sensitive argument", "a is token\nb is secret\nlog_info(a, b)\n",
         {action(kRedact, 2, 9, 10, "headers_redact(a)")}},
        {"a line with headers_redact", "log_info(headers_redact(token))\n", {}},
        {"an unclosed call", "log_info(token\n", {}},
        {"a comment before the close", "log_info(x # token)\n", {}},
        {"a name later assigned does not count earlier", "log_info(h)\nh is token\n", {}},
        {"an identifier before the name", "mylog_info(token)\n", {}},
        {"module members", "console.error(\"x\", token)\n", {action(kRedact, 0, 19, 24, "headers_redact(token)")}},
    });
}

// Only a call with exactly one argument is wrapped, the policy becoming the second. The range
// covers the whole call: in "result is tool_call(spec)" the name starts at 10 and the parenthesis
// closes at 24, so the end is 25.
TEST(LspCodeActions, DirectToolCalls) {
    check({
        {"one argument", "result is tool_call(spec)\n", {action(kWrap, 0, 10, 25, "tool_call_policy(spec, policy)")}},
        {"two arguments", "tool_call(spec, extra)\n", {}},
        {"no argument", "tool_call()\n", {}},
        {"the module form", "r is tool.call(s)\n",
         {action("Wrap tool.call with tool.call_policy", 0, 5, 17, "tool.call_policy(s, policy)")}},
        {"only the first call of a line", "tool_call(a); tool_call(b)\n",
         {action(kWrap, 0, 0, 12, "tool_call_policy(a, policy)")}},
    });
}

// A dictionary is replaced whole, braces included, when it is empty or allows http_get without
// url_prefixes. A variable in the policy's place is left alone.
TEST(LspCodeActions, WeakPolicies) {
    check({
        {"an empty dictionary", "p is {}\n", {action(kStarter, 0, 5, 7, kStarterText)}},
        {"tools over HTTP", "p = {tools: [a], http_get: 1}\n", {action(kStarter, 0, 4, 29, kStarterText)}},
        {"with url_prefixes", "p is {tools: [a], url_prefixes: [b], http_get: 1}\n", {}},
        {"carriage-return line ends", "p is {}\r\n", {}},
        {"passed to the policy call", "tool_call_policy(spec, {})\n", {action(kStarter, 0, 23, 25, kStarterText)}},
        {"a variable is not fixed in the call", "tool_call_policy(spec, p)\n", {}},
    });
}

// Flat interop names have just the name replaced, as python_call with its 11 characters from 6 to
// 17, whereas the HTTP calls are replaced with their arguments. http_post(url) does not qualify
// for lack of a body, so the call on the next line is the first to convert, and the third gets no
// action.
TEST(LspCodeActions, CallConversions) {
    const std::string python = "Convert python_call to python.call";
    check({
        {"a flat interop name", "ok is python_call(f, [1])\n", {action(python, 0, 6, 17, "python.call")}},
        {"a member or a longer name", "x.python_call(f)\nmypython_call(f)\n", {}},
        {"the longer of two names", "python_call_json(f)\n",
         {action("Convert python_call_json to python.call_json", 0, 0, 16, "python.call_json")}},
        {"every occurrence, strings included", "ffi_load(a) + \"ffi_load(b)\"\n",
         {action("Convert ffi_load to ffi.load", 0, 0, 8, "ffi.load"),
          action("Convert ffi_load to ffi.load", 0, 15, 23, "ffi.load")}},
        {"only the first convertible http_post", "r is http_post(url)\nr is http_post(url, body)\nhttp_post(a, b)\n",
         {action("Convert http_post to http_request", 1, 5, 25,
                 R"(http_request({method: \"POST\", url: url, body: body}))")}},
        {"http_post with a content type", "http_post(u, b, \"text/plain\")\n",
         {action("Convert http_post to http_request", 0, 0, 29,
                 R"(http_request({method: \"POST\", url: u, body: b, content_type: \"text/plain\"}))")}},
        {"http_get with two arguments", "http_get(url, headers)\n", {}},
        {"the async forms", "t is async_http_get(u)\n",
         {action("Convert async_http_get to async.http_get", 0, 5, 22, "async.http_get(u)")}},
        {"http_json", "d is http_json(u)\n",
         {action("Convert http_json to http_request_json", 0, 5, 17,
                 R"(http_request_json({method: \"GET\", url: u}))")}},
    });
}

// Actions are grouped by family, not by position: their lines come out as 4, 2, 3, 0.
TEST(LspCodeActions, FamiliesComeInTheirOrder) {
    EXPECT_EQ(lsp_code_actions(kUri, "p is {}\nif a then\nprint token\nresult is tool_call(spec)\n"),
              list({action(kEnd, 4, 0, 0, "end\\n"), action(kRedact, 2, 6, 11, "headers_redact(token)"),
                    action(kWrap, 3, 10, 25, "tool_call_policy(spec, policy)"),
                    action(kStarter, 0, 5, 7, kStarterText)}));
}

TEST(LspCodeActions, AMebibyteLineNeitherCrashesNorStalls) {
    // The 9 characters of "log_info(" and 1048576 letters put the comma at 1048585, so token
    // covers 1048587 to 1048592.
    std::string line = "log_info(" + std::string(1 << 20, 'a') + ", token)";
    EXPECT_EQ(lsp_code_actions(kUri, line),
              list({action(kRedact, 0, 1048587, 1048592, "headers_redact(token)")}));
}

TEST(LspCallText, ExtentAndArguments) {
    // open is the index of the opening parenthesis and close that of its match. Nested pairs and
    // quoted text are passed over, so the first row closes at 13 and not at the quoted parenthesis
    // at 11. An unclosed string, or a # outside quotes, leaves the call without an end.
    struct Extent {
        const char* line;
        std::size_t open;
        long close;  // -1: none
    } extents[] = {
        {"f(a, (b), \")\")", 1, 13}, {"f(a", 1, -1}, {"f(\"a)", 1, -1},
        {"f(a # b)", 1, -1},        {"f(\"#\\\"\")", 1, 7},  {"f()", 1, 2},
    };
    for (const Extent& e : extents) {
        std::optional<std::size_t> close = lsp_call_extent(e.line, e.open);
        EXPECT_EQ(close ? static_cast<long>(*close) : -1, e.close) << e.line;
    }
    // Empty text has no arguments, while a single blank is one empty argument and a trailing comma
    // adds another. Commas within brackets, braces or quotes do not split, and a stray closing
    // parenthesis does not keep later commas from splitting.
    struct Split {
        const char* text;
        std::vector<std::string> args;
    } splits[] = {
        {"", {}},
        {"a, , b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {" ", {""}},
        {"f(a, b), [1, 2], {k: 1, j: 2}", {"f(a, b)", "[1, 2]", "{k: 1, j: 2}"}},
        {"\"a, \\\"b\", c", {"\"a, \\\"b\"", "c"}},
        {"), a, b", {")", "a", "b"}},
    };
    for (const Split& s : splits) EXPECT_EQ(lsp_split_call_args(s.text), s.args) << s.text;
}

}  // namespace
