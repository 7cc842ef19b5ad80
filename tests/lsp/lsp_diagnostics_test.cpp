/*
 * Checks the diagnostics computed for a script text, both from the line pass, which matches blocks
 * and warns about risky calls, and from the front end of lexer, parser and type checker. The tests
 * go through diagnose, which parses the JSON answer and flattens each entry to one string, so an
 * expectation compares line, source and message at once. Line numbers in these strings are
 * zero-based. LinePassRules drops front-end entries before it compares, while the other tests look
 * at the complete list.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/lsp_diagnostics.h"

using namespace zevo::lsp;

namespace {

// "line source message" per diagnostic, in order.
std::vector<std::string> diagnose(const std::string& text, bool strict = false) {
    // Text that is not valid JSON makes parse throw, which fails the calling test.
    nlohmann::json array = nlohmann::json::parse(lsp_compute_diagnostics(text, strict));
    std::vector<std::string> out;
    for (const auto& d : array) {
        // A diagnostic is placed by line only: its range covers characters 0 to 1, wherever on the
        // line the problem sits.
        EXPECT_EQ(d["range"]["start"]["character"], 0);
        EXPECT_EQ(d["range"]["end"]["character"], 1);
        EXPECT_EQ(d["range"]["end"]["line"], d["range"]["start"]["line"]);
        std::string source = d["source"];
        int severity = d["severity"];
        // The numbers are Language Server Protocol severities, 2 for a warning and 1 for an error.
        // Lint and type-check entries must be warnings, entries of other sources errors.
        EXPECT_EQ(severity, source == "zevo-lint" || source == "zevo-typechecker" ? 2 : 1) << source;
        out.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + " " + source + " " +
                      d["message"].get<std::string>());
    }
    return out;
}

// These constants leave out the line number, so a case puts it in front: "1 " + kUnredacted
// expects the warning on the second line.
const std::string kUnredacted = "zevo-lint unredacted sensitive headers; use headers_redact before logging";
const std::string kDirect =
    "zevo-lint direct tool call bypasses policy; use tool_call_policy(spec, policy) or tool.call_policy(spec, policy)";
const std::string kWeak =
    "zevo-lint weak tool policy is too broad; restrict tools, url_prefixes, http_methods, and allow_shell";
const std::string kLegacy = "zevo-lint legacy command syntax; use function-call syntax such as print(...)";

TEST(LspDiagnostics, LinePassRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;  // line-pass diagnostics only
    } cases[] = {
        {"empty text", "", {}},
        {"stray end", "end", {"0 zevo-lsp unmatched end"}},
        {"open blocks give one diagnostic at the last line", "if x then\nwhile y do\nend",
         {"2 zevo-lsp unclosed block: expected end"}},
        {"one-line if is balanced", "if x then print(1)", {}},
        {"an end after a one-line if closes the block around it", "if x then print(1) end",
         {"0 zevo-lsp unmatched end"}},
        {"try alone opens", "try\nx is 1", {"1 zevo-lsp unclosed block: expected end"}},
        {"blocks are read from tokens",
         "f is func(v) do\n  return v\nend\nfor x in xs\n  print(\"end\") # end\nend\nmatch x\n  when 1 then a()\n"
         "  when _\n    b()\nend\ntry_load()\n",
         {}},
        {"tracked credential", "key is auth_bearer(token)\nprint(key)", {"1 " + kUnredacted}},
        {"redacted credential", "key is auth_bearer(token)\nkey is headers_redact(key)\nprint(key)", {}},
        {"credential word, any case", "print(Authorization)", {"0 " + kUnredacted}},
        {"redacted on the line", "print(headers_redact(Authorization))", {}},
        {"empty policy variable", "p is {}\ntool_call_policy(spec, p)", {"1 " + kWeak}},
        {"broad inline policy", "tool_call_policy(spec, {tools: [a], http_get: 1})", {"0 " + kWeak}},
        {"policy naming url_prefixes", "tool_call_policy(spec, {tools: [a], url_prefixes: [b], http_get: 1})", {}},
        {"direct calls", "tool_call(spec)\ntool.call(spec)", {"0 " + kDirect, "1 " + kDirect}},
        {"command syntax", "print x", {"0 " + kLegacy}},
        {"CR line ends track no names", "key is auth_bearer(t)\r\nprint(key)\r\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // The snippets need not be valid programs, so entries from the parser and the other
        // front-end sources are ignored here.
        for (const std::string& d : diagnose(c.text))
            if (d.find(" zevo-lsp ") != std::string::npos || d.find(" zevo-lint ") != std::string::npos)
                got.push_back(d);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(LspDiagnostics, FrontEndPass) {
    // Syntax errors on lines 3 and 9: two parser diagnostics, no type checking.
    std::string two = "x is 1\ny is 2\nz is (\na is 1\nb is 2\nc is 3\nd is 4\ne is 5\nf is )\n";
    std::vector<std::string> got = diagnose(two);
    // ASSERT ends the test on a wrong count, before got[1] could be read out of range.
    ASSERT_EQ(got.size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // that leaves the parser's own wording open.
    EXPECT_EQ(got[0].rfind("2 zevo-parser parse error: ", 0), 0u) << got[0];
    EXPECT_EQ(got[1].rfind("8 zevo-parser parse error: ", 0), 0u) << got[1];

    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "x is )\n";
    // Sixty broken lines give only 50 entries: the list is capped.
    EXPECT_EQ(diagnose(sixty).size(), 50u);

    // A lexer error is the only front-end diagnostic, broken statements before it or not.
    got = diagnose("x is )\ny is \"open\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("1 zevo-lexer lex error: ", 0), 0u) << got[0];

    // A clean parse runs the type checker.
    EXPECT_EQ(diagnose("x: number is \"text\"\n"),
              (std::vector<std::string>{"0 zevo-typechecker [E200] assignment to 'x' expects number, got string."}));
}

TEST(LspDiagnostics, StrictSyntaxRefusesCommandCalls) {
    // Comparing the whole list also shows that no parser error joins the lint warning when strict
    // is off.
    EXPECT_EQ(diagnose("print \"a\"\n", false), (std::vector<std::string>{"0 " + kLegacy}));
    std::vector<std::string> strict = diagnose("print \"a\"\n", true);
    // Strict mode adds a parser error for the same line, placed after the first entry.
    ASSERT_EQ(strict.size(), 2u);
    EXPECT_EQ(strict[1].rfind("0 zevo-parser parse error: ", 0), 0u) << strict[1];
}

}  // namespace
