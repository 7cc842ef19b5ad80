// Hand-written JSON: the escaper, the unescaper and the single-key readers,
// each held to what its regular expression would find.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/json_readers.h"
#include "core/json_text.h"

namespace {

using namespace ZevoPkg;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Strings = std::vector<std::string>;

// Feeds small JSON texts to the escaper, the unescaper and the readers, which look for one key in
// the raw text instead of parsing the whole document. A match may therefore sit at any depth, and
// the string, array and object readers pass over a value of the wrong kind to reach a later one
// that fits. Depending on the reader, a missing value shows as the fallback, a cleared found flag
// or an empty result. The last test repeats the reads on values of several megabytes.
TEST(PkgJsonText, Escape) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain \xED\x95\x9C", "plain \xED\x95\x9C"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\t\n\r", "\\t\\n\\r"},
        {"\b\f", "\\b\\f"},
        {"\x1b[31mred\x1b[0m", "\\u001b[31mred\\u001b[0m"},
        {std::string("\x01\x1f\0", 3), "\\u0001\\u001f\\u0000"},
        {"\x7f", "\x7f"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_escape(c.in), c.out) << c.in;
}

TEST(PkgJsonText, UnescapeReadsBackWhatEscapeWrites) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\\\"b\\/c\\\\d", "a\"b/c\\d"},
        {"\\n\\r\\t\\b\\f", "\n\r\t\b\f"},
        {"\\u0041\\u00e9\\uD55C", "A\xC3\xA9\xED\x95\x9C"},
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        // A lone surrogate reads as U+FFFD, as the language server reads it.
        {"\\ud83dx", "\xEF\xBF\xBDx"},
        {"\\ude00", "\xEF\xBF\xBD"},
        {"\\ud83d", "\xEF\xBF\xBD"},
        {"\\ud83d\\u0041", "\xEF\xBF\xBD" "A"},
        {"\\ud83d\\ud83d\\ude00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"\\u00zz", "u00zz"},
        {"\\u12", "u12"},
        {"\\x", "x"},
        {"end\\", "end\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_unescape(c.in), c.out) << c.in;
    std::string every;
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    // The bytes from 1 to 255 in a row are not valid UTF-8, so both directions must keep unknown
    // bytes as they are.
    EXPECT_EQ(json_unescape(json_escape(every)), every);
}

TEST(PkgJsonText, Truthy) {
    // Case, surrounding whitespace and a leading UTF-8 byte order mark do not matter.
    for (const char* yes : {"1", "true", "TRUE", " Yes\n", "\xEF\xBB\xBFon"}) EXPECT_TRUE(truthy_manifest_value(yes)) << yes;
    // The whole text has to match, so neither 10 nor truthy passes for its first letters.
    for (const char* no : {"0", "no", "", "10", "truthy", "off"}) EXPECT_FALSE(truthy_manifest_value(no)) << no;
}

TEST(PkgJsonReaders, StringFields) {
    // raw is what manifest_field returns, with backslashes kept and the end at the first quote,
    // even an escaped one. unescaped is the result of manifest_string_field.
    struct Case {
        std::string text, key, raw, unescaped;
    } cases[] = {
        // The escaped quote stops the raw capture but not the string one.
        {R"({"k": "a\"b"})", "k", "a\\", "a\"b"},
        // The first occurrence anywhere wins, nested or not.
        {R"({"dep": {"name": "inner"}, "name": "outer"})", "name", "inner", "inner"},
        // A key whose first value is no string: the later string is found.
        {R"({"v": 3, "x": {"v": true}, "v": "late"})", "v", "late", "late"},
        {"{\"k\"\n\t:\r\n \"spaced\"}", "k", "spaced", "spaced"},
        {R"({"kk": "no", "k" "no"})", "k", "-", "-"},
        {R"({"k": "a\\"})", "k", "a\\\\", "a\\"},
        // With no closing quote for the greedy path, the body ends at the
        // escaped quote (the backtrack of the pattern).
        {R"({"k": "a\"b)", "k", "a\\", "a\\"},
        {R"({"k": "unterminated)", "k", "-", "-"},
        {"{\"k\": \"line\\\nnext\"}", "k", "line\\\nnext", "line\nnext"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manifest_field(c.text, c.key, "-"), c.raw) << c.text;
        bool found = false;
        EXPECT_EQ(manifest_string_field(c.text, c.key, "-", &found), c.unescaped) << c.text;
        // "-" is the fallback and also marks a row as not found, so no row may use it as a real
        // value.
        EXPECT_EQ(found, c.unescaped != "-") << c.text;
    }
}

TEST(PkgJsonReaders, BoolsAndOptions) {
    bool found = false;
    EXPECT_TRUE(manifest_bool_field(R"({"b": true})", "b", false, &found));
    EXPECT_TRUE(found);
    // A quoted true is not a bool here. found is still true from the call above, so the next check
    // proves that the reader clears it.
    EXPECT_FALSE(manifest_bool_field(R"({"b": "true"})", "b", false, &found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(manifest_bool_field(R"({"b": TRUE})", "b", false));
    EXPECT_TRUE(json_bool_field_near(R"({"x": {"b": true}})", "b", false));

    // The fallback is true, so the rows that are not found expect true, and null counts as not
    // found. The key matches in either case. A bare 10 reads as true, although
    // truthy_manifest_value rejects that text.
    struct Case {
        std::string text;
        bool found, value;
    } cases[] = {
        {R"({"opt": "Yes"})", true, true},
        {R"({"opt": "no"})", true, false},
        {R"({"opt": TRUE})", true, true},
        {R"({"OPT": 1})", true, true},
        {R"({"opt": 10})", true, true},
        {R"({"opt": 0})", true, false},
        {R"({"opt": null})", false, true},
        {R"({})", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manifest_bool_option(c.text, "opt", true, found), c.value) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST(PkgJsonReaders, Numbers) {
    // Reading stops at the first character that does not fit, so 1e5 gives 1 and "7." gives 7. The
    // text reader keeps the digits as written, as in 2.50, and does not accept a minus sign.
    struct Case {
        std::string value;
        double number;
        std::string text;  // "" : not found by the text reader
    } cases[] = {
        {"1e5", 1, "1"}, {"2.50", 2.5, "2.50"}, {"-3", -3, ""}, {"7.", 7, "7"}, {"0.125}", 0.125, "0.125"},
    };
    for (const Case& c : cases) {
        const std::string doc = "{\"n\": " + c.value + "}";
        bool found = false;
        EXPECT_EQ(manifest_number_field(doc, "n", 99, &found), c.number) << doc;
        EXPECT_TRUE(found);
        // Shows that the text reader leaves its output alone when it finds nothing.
        std::string text = "untouched";
        EXPECT_EQ(json_number_field_text(doc, "n", text), !c.text.empty()) << doc;
        EXPECT_EQ(text, c.text.empty() ? "untouched" : c.text) << doc;
    }
    bool found = true;
    EXPECT_EQ(manifest_number_field(R"({"n": "5"})", "n", 99, &found), 99);
    EXPECT_FALSE(found);
    // A 1 with 400 zeros is far above the largest double, about 1.8e308, and the range error
    // reaches the caller.
    EXPECT_THROW(manifest_number_field("{\"n\": 1" + std::string(400, '0') + "}", "n", 0), std::out_of_range);
}

TEST(PkgJsonReaders, ArraysAndObjects) {
    EXPECT_EQ(manifest_string_array(R"({"a": ["a", 2, "b\"c"]})", "a"), (Strings{"a", "b\"c"}));
    EXPECT_EQ(manifest_string_array(R"({"a": []})", "a"), Strings{});
    // Reading ends with the inner array, so y is not picked up.
    EXPECT_EQ(manifest_string_array(R"({"a": [["x"], "y"]})", "a"), Strings{"x"});
    EXPECT_EQ(manifest_string_array(R"({"a": "no", "a": ["late"]})", "a"), Strings{"late"});
    EXPECT_EQ(manifest_string_array(R"({"a": ["open")", "a"), Strings{});

    bool found = false;
    // A member whose value is no string is skipped without ending the search.
    EXPECT_EQ(manifest_string_object(R"({"o": {"a": "1", "b": 2, "c": "3"}})", "o", &found),
              (Pairs{{"a", "1"}, {"c", "3"}}));
    EXPECT_TRUE(found);
    EXPECT_EQ(manifest_string_object(R"({"o": {"k\"q": "v\\"}})", "o"), (Pairs{{"k\"q", "v\\"}}));
    // The key's body backtracks to end at the escaped quote when only that
    // lets the rest of the member match.
    EXPECT_EQ(manifest_string_object(R"({"o": {"a\": "x", "b": "y"}})", "o"), (Pairs{{"a\\", "x"}, {"b", "y"}}));
    // An empty object and a value that is no object both give no members; only found tells them
    // apart.
    EXPECT_EQ(manifest_string_object(R"({"o": {}})", "o", &found), Pairs{});
    EXPECT_TRUE(found);
    EXPECT_EQ(manifest_string_object(R"({"o": 1})", "o", &found), Pairs{});
    EXPECT_FALSE(found);
}

TEST(PkgJsonReaders, ObjectFieldMatchesBraces) {
    // The result is the text between the outer braces, without them. Nested braces are counted,
    // but a brace inside a string is not.
    EXPECT_EQ(json_object_field(R"({"o": {"in": {"x": 1}, "s": "}"}, "z": 2})", "o"), R"("in": {"x": 1}, "s": "}")");
    EXPECT_EQ(json_object_field(R"({"o": {"s": "\"}"}})", "o"), R"("s": "\"}")");
    EXPECT_EQ(json_object_field(R"({"o": 1, "o": {"late": 1}})", "o"), R"("late": 1)");
    EXPECT_EQ(json_object_field(R"({"o": {"open": 1)", "o"), "");
    // The string never closes, so both braces belong to it and the object has no end. The result
    // is empty, just as for a missing key.
    EXPECT_EQ(json_object_field(R"({"o": {"s": "}})", "o"), "");
    EXPECT_EQ(json_object_field(R"({"p": {}})", "o"), "");
}

TEST(PkgJsonReaders, LongValuesReadWhole) {
    std::string big(5 * 1024 * 1024, 'x');
    // Puts in 1280 backslashes, one every 4096 bytes. Each is followed by an x, so the closing
    // quote is never escaped.
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = '\\';
    const std::string doc = "{\"pad\": \"" + std::string(100000, ' ') + "\", \"v\": \"" + big + "\"}";
    std::size_t begin = 0, end = 0;
    ASSERT_TRUE(find_string_value(doc, "v", begin, end));
    // begin and end enclose the body without its quotes, and end lies one past the last byte.
    EXPECT_EQ(end - begin, big.size());
    EXPECT_EQ(manifest_field(doc, "v", "").size(), big.size());
    // Each backslash and the x after it shrink to one character, so the result is 1280 shorter.
    EXPECT_EQ(manifest_string_field(doc, "v", "").size(), big.size() - big.size() / 4096);
    const std::string arr = "{\"a\": [\"" + big + "\", \"" + big + "\"]}";
    EXPECT_EQ(manifest_string_array(arr, "a").size(), 2u);
    const std::string obj = "{\"o\": {\"k\": \"" + big + "\"}}";
    const Pairs members = manifest_string_object(obj, "o");
    ASSERT_EQ(members.size(), 1u);
    // The 7 extra bytes are the six of "k": " before the value and its closing quote.
    EXPECT_EQ(json_object_field(obj, "o").size(), big.size() + 7);
}

}  // namespace
