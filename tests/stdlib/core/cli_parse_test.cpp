/*
 * Checks how cli_parse turns a command line held in one string into a dict. The text is first
 * split into words with shell-like quoting, then the words are sorted into options and the
 * positional list under "args". An optional second argument names the options that take the next
 * word as their value. Most tests go through parse, which calls the builtin and renders the dict
 * as one sorted line, so an expected result is a single string. The two helpers behind it,
 * cli_is_value_token and cli_add_value, are also tested directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "builtin_test_util.h"
#include "vm/gc.h"
#include "stdlib/core/cli_builtins.h"
#include "vm/objects.h"

namespace {

using namespace builtin_test;

class CliParse : public HeapTest {};

// One canonical text per result: keys sorted by bytes, strings quoted, so a
// whole parse is compared in one line.
std::string render_value(Value v) {
    // The quotes tell the string "1" from the number 1 and "true" from a boolean. Inner quotes and
    // backslashes are not escaped, so the word p"q renders as "p"q", and the expected texts below
    // are written that way.
    if (v.is_str()) return "\"" + v.as_str() + "\"";
    if (v.is_arr()) {
        std::string out = "[";
        bool first = true;
        for (Value e : v.as_array()->elements) {
            if (!first) out += ", ";
            first = false;
            // Recurses, so nested arrays come out in the same notation.
            out += render_value(e);
        }
        return out + "]";
    }
    return v.to_str();
}

// Prints the entries as key=value with one space between them. Anything but a dict gives a text
// that no expected line equals, so the mismatch shows what came back.
std::string render(Value result) {
    if (!result.is_dict()) return "not a dict: " + result.to_str();
    // Copied into a std::map for a fixed byte order, so that the dict's own order has no
    // influence: "1" comes before "a,b", and that before "args".
    std::map<std::string, Value> sorted(result.as_dict()->entries.begin(), result.as_dict()->entries.end());
    std::string out;
    for (const auto& [key, value] : sorted) {
        if (!out.empty()) out += ' ';
        out += key + "=" + render_value(value);
    }
    return out;
}

// Without names the builtin gets one argument. That differs from passing nil, which it refuses as
// a second argument.
std::string parse(const std::string& text, std::optional<Value> names = std::nullopt) {
    Value t = Value::string(text);
    return render(names ? call("cli_parse", {t, *names}) : call("cli_parse", {t}));
}

// Makes a heap array of the items, used as a list of names or as an existing entry.
Value array_of(std::initializer_list<Value> items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items.begin(), items.end());
    return Value::object(a);
}

TEST_F(CliParse, SplitsWordsWithShellLikeQuoting) {
    struct Case {
        std::string text;
        const char* args;
    };
    const Case cases[] = {
        {"", "[]"},
        {" \t\n\v\f\r ", "[]"},
        {"  a   b\tc\n", R"(["a", "b", "c"])"},
        {"'two words'", R"(["two words"])"},
        {"\"two words\"", R"(["two words"])"},
        {"two\\ words", R"(["two words"])"},
        {"a'b c'd", R"(["ab cd"])"},
        {"a\"b c\"d", R"(["ab cd"])"},
        {"'' \"\"", R"(["", ""])"},
        {"x '' y", R"(["x", "", "y"])"},
        {"\"it's\" 'say \"hi\"'", R"(["it's", "say "hi""])"},
        // a backslash escapes inside both kinds of quotes
        {"'x\\'y' \"p\\\"q\"", R"(["x'y", "p"q"])"},
        {"\\\"a \\\\b", R"([""a", "\b"])"},
        // unclosed quote: the rest is the last word
        {"a 'b  c", R"(["a", "b  c"])"},
        {"a \"b 'c", R"(["a", "b 'c"])"},
        // a quote as the very last byte still yields the word, even empty
        {"a \"", R"(["a", ""])"},
        {"abc'", R"(["abc"])"},
        // trailing backslash stays
        {"a\\", R"(["a\"])"},
        {"'a\\", R"(["a\"])"},
        {"\\", R"(["\"])"},
        // an escaped or quoted dash is still a dash once the word is built
        {"\\-", R"(["-"])"},
        {"\xEC\x95\x88 '\xEB\x85\x95 x'", "[\"\xEC\x95\x88\", \"\xEB\x85\x95 x\"]"},
    };
    // No row yields an option, so the whole result is the "args" entry.
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), std::string("args=") + c.args) << c.text;
}

TEST_F(CliParse, SortsWordsIntoOptionsAndPositionals) {
    struct Case {
        std::string text;
        std::optional<std::string> names;  // value-taking names as a string
        const char* expected;
    };
    // A named option takes the next word if that can be a value: "--level -1" takes "-1", but
    // "--level -x" leaves level true and reads x as a flag. "-abc" sets three flags, whereas with
    // "=" the whole group is one name, so "-ab=1" sets ab. The "no-" prefix negates when a name
    // follows and there is no "=". Repeated options collect into an array, and after "--" the rest
    // is positional.
    const Case cases[] = {
        {"--verbose --out file.txt a", "out", R"(args=["a"] out="file.txt" verbose=true)"},
        {"--out file.txt", std::nullopt, R"(args=["file.txt"] out=true)"},
        {"-abc", std::nullopt, "a=true args=[] b=true c=true"},
        {"-o=1", std::nullopt, R"(args=[] o="1")"},
        {"-ab=1", std::nullopt, R"(ab="1" args=[])"},
        {"-=x", std::nullopt, R"(="x" args=[])"},
        {"--no-color", std::nullopt, "args=[] color=false"},
        {"--no-", std::nullopt, "args=[] no-=true"},
        {"--no-color=1", std::nullopt, R"(args=[] no-color="1")"},
        // "no-" never consults the value-taking names
        {"--no-out x", "out", R"(args=["x"] out=false)"},
        {"-v -v -v", std::nullopt, "args=[] v=[true, true, true]"},
        {"--tag a --tag b", "tag", R"(args=[] tag=["a", "b"])"},
        {"--tag=a --no-tag -t", std::nullopt, R"(args=[] t=true tag=["a", false])"},
        {"--level -1", "level", R"(args=[] level="-1")"},
        {"--level -.5", "level", R"(args=[] level="-.5")"},
        {"--level --x", "level", "args=[] level=true x=true"},
        {"--level -x", "level", "args=[] level=true x=true"},
        {"--level", "level", "args=[] level=true"},
        {"--x=", std::nullopt, R"(args=[] x="")"},
        {"--=x", std::nullopt, R"(="x" args=[])"},
        {"--out=a=b", std::nullopt, R"(args=[] out="a=b")"},
        {"a -- -b --c", std::nullopt, R"(args=["a", "-b", "--c"])"},
        {"-- --", std::nullopt, R"(args=["--"])"},
        {"- -5 -.5 x", std::nullopt, R"(args=["-", "-5", "-.5", "x"])"},
        {"-o -", "o", R"(args=[] o="-")"},
        {"-o x y", "o", R"(args=["y"] o="x")"},
        {"-o ''", "o", R"(args=[] o="")"},
        {"-o -- x", "o", R"(args=["x"] o=true)"},
        // a group of several letters never takes a value
        {"-ox y", "o", R"(args=["y"] o=true x=true)"},
        {"--out a -o b", "out, o", R"(args=[] o="b" out="a")"},
        {"--out a -o b", "out,o", R"(args=[] o="b" out="a")"},
        {"--out a -o b", " out\t,,\no ", R"(args=[] o="b" out="a")"},
        // the positional list is the "args" entry itself
        {"--args=x y --args", std::nullopt, R"(args=["x", "y", true])"},
        {"'--quoted' \"-q\"", std::nullopt, "args=[] q=true quoted=true"},
        {"--out '-3'", "out", R"(args=[] out="-3")"},
    };
    for (const auto& c : cases) {
        std::optional<Value> names;
        if (c.names) names = Value::string(*c.names);
        // value_or is for the failure text alone; a case without names still calls the builtin
        // with one argument.
        EXPECT_EQ(parse(c.text, names), c.expected) << c.text << " / " << c.names.value_or("(none)");
    }
}

TEST_F(CliParse, ValueTakingNamesFromArraysAndDicts) {
    // With the array below, out, tag and 1 take values, so "a", "b" and "c" are consumed. v is not
    // named and stays a flag, which leaves "d" positional; so does "e", since the option "a,b" is
    // not named either.
    const std::string text = "--out a --tag b --1 c -v d --a,b e";
    // array elements by their display text, each split like a string
    EXPECT_EQ(parse(text, array_of({str("out, tag"), num(1)})),
              R"(1="c" a,b=true args=["d", "e"] out="a" tag="b" v=true)");
    Value dict = Value::object(GC::allocate<GCDict>());
    // "v" has an empty string and "1" has false, so neither takes a value and "c" and "d" stay
    // positional. The key "a,b" is not split at its comma, so that option takes "e".
    dict.as_dict()->entries = {
        {"out", Value::boolean(true)}, {"tag", num(1)},         {"v", str("")},
        {"1", Value::boolean(false)},  {"a,b", str("yes")},
    };
    // truthy keys only, each taken whole
    EXPECT_EQ(parse(text, dict), R"(1=true a,b="e" args=["c", "d"] out="a" tag="b" v=true)");
}

TEST_F(CliParse, EmptyNameListsTakeNoValues) {
    // The same result as with no names at all: out is a flag and "x" is positional.
    const char* expected = R"(args=["x"] out=true)";
    EXPECT_EQ(parse("--out x", str("")), expected);
    EXPECT_EQ(parse("--out x", str(" , ")), expected);
    EXPECT_EQ(parse("--out x", array_of({})), expected);
    EXPECT_EQ(parse("--out x", Value::object(GC::allocate<GCDict>())), expected);
}

TEST_F(CliParse, RejectsBadArguments) {
    const std::string arg2 = "cli_parse(): arg 2 must be a string, array, or dict of value-taking flags";
    Value text = str("--a");
    EXPECT_EQ(error_of("cli_parse", {}), "cli_parse(): expected 1..2 arg(s), got 0");
    EXPECT_EQ(error_of("cli_parse", {text, str("a"), str("b")}), "cli_parse(): expected 1..2 arg(s), got 3");
    EXPECT_EQ(error_of("cli_parse", {num(5)}), "cli_parse(): arg 1 must be a string, got 5");
    EXPECT_EQ(error_of("cli_parse", {Value::nil(), str("a")}), "cli_parse(): arg 1 must be a string, got nil");
    // nil and false are refused as well, so a falsy second argument does not count as an omitted
    // one.
    for (Value bad : {Value::nil(), num(1), Value::boolean(true), Value::boolean(false)})
        EXPECT_EQ(error_of("cli_parse", {text, bad}), arg2) << bad.to_str();
    try {
        // Passes a line other than the default 1, to show that it reaches the error.
        call("cli_parse", {text, Value::nil()}, 42);
        ADD_FAILURE() << "no error";
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.line, 42);
        EXPECT_TRUE(e.value.is_nil());
        EXPECT_TRUE(e.frames.empty());
    }
}

TEST_F(CliParse, EachCallBuildsANewResult) {
    Value a = call("cli_parse", {str("x -v")});
    Value b = call("cli_parse", {str("x -v")});
    // bits identifies the heap object, so this compares identity, not content. If calls shared a
    // dict or its "args" array, a change made to one result would appear in the other.
    EXPECT_NE(a.bits, b.bits);
    EXPECT_NE(a.dict_get("args").bits, b.dict_get("args").bits);
    EXPECT_EQ(render(a), render(b));
}

// Needs no heap fixture, as the function takes a plain string and returns a bool.
TEST(CliValueToken, WhichWordsCanBeValues) {
    struct Case {
        std::string word;
        bool value;
    };
    // A word without a leading dash is a value, and so is a lone "-". After one dash a digit or a
    // dot as in "-.5" makes it a number; "-a1" and "--5" are not values.
    const Case cases[] = {
        {"", true},     {"-", true},    {"x", true},     {"file.txt", true}, {"a-b", true},
        {"-3", true},   {"-.5", true},  {"-0x1", true},  {"--", false},      {"-x", false},
        {"--x", false}, {"-=", false},  {"-a1", false},  {"--5", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ZevoStd::cli_is_value_token(c.word), c.value) << c.word;
}

TEST_F(CliParse, AddValueCollectsRepeatsInOrder) {
    GCDict* d = GC::allocate<GCDict>();
    Value dict = Value::object(d);
    ZevoStd::cli_add_value(d, "k", str("1"));
    EXPECT_EQ(render(dict), R"(k="1")");
    // The second value turns the single entry into an array with the earlier value first; the
    // third is appended to that array.
    ZevoStd::cli_add_value(d, "k", Value::boolean(false));
    EXPECT_EQ(render(dict), R"(k=["1", false])");
    ZevoStd::cli_add_value(d, "k", Value::boolean(true));
    EXPECT_EQ(render(dict), R"(k=["1", false, true])");
    // an entry that already is an array is appended to, not wrapped
    Value list = array_of({str("p")});
    d->entries["args"] = list;
    ZevoStd::cli_add_value(d, "args", str("q"));
    // Equal bits show that the existing array was extended in place, so other holders of it see
    // the new element.
    EXPECT_EQ(d->entries["args"].bits, list.bits);
    EXPECT_EQ(render(dict), R"(args=["p", "q"] k=["1", false, true])");
}

}  // namespace
