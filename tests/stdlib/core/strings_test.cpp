/*
 * Runs the string builtins through call, mostly from tables of inputs and expected results, and
 * mixes the short names with their string_ forms so that both reach the same behaviour. Two units
 * of length are in play: substring, indexOf and splitting on an empty separator work in bytes,
 * while padding and text chunks count UTF-8 characters. The character rule is checked directly on
 * utf8_boundaries. The last test pins the exact error texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "builtin_test_util.h"
#include "vm/gc.h"
#include "stdlib/core/text_math_builtins.h"
#include "vm/objects.h"

namespace {

using namespace builtin_test;

class StringBuiltins : public HeapTest {};

using Strings = std::vector<std::string>;

Value array_of(std::initializer_list<Value> items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items.begin(), items.end());
    return Value::object(a);
}

Strings strings_of(Value v) {
    Strings out;
    for (Value e : v.as_array()->elements) out.push_back(e.as_str());
    return out;
}

// Takes a std::string so that text with zero bytes inside, such as "a\0b" with length 3, keeps its
// full length.
Value bytes(const std::string& s) { return Value::string(s); }

TEST_F(StringBuiltins, TrimAndCaseMapping) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    // Trimming removes spaces, tabs, carriage returns and line feeds but leaves \v and \f. Case
    // mapping touches ASCII letters and passes other bytes through, so the two bytes of a
    // non-ASCII letter stay as they are. The characters @, [, ` and { sit right beside the letter
    // ranges and would change if a range were off by one.
    const Case cases[] = {
        {"trim", "  \t\r\n", ""},
        {"trim", "\v x \f", "\v x \f"},
        {"string_trim", " \ta b\n", "a b"},
        {"trim", "", ""},
        {"lower", "\xC3\x84" "B", "\xC3\x84" "b"},
        {"string_lower", "AZaz@[`{09", "azaz@[`{09"},
        {"upper", "abz\xC3\xA4!", "ABZ\xC3\xA4!"},
        {"string_upper", std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.name, {bytes(c.in)}).as_str(), c.out) << c.name << " " << c.in;
}

TEST_F(StringBuiltins, SplitJoinReplace) {
    struct SplitCase {
        std::string text, sep;
        Strings out;
    };
    // Separators at the ends or side by side yield empty pieces. Empty text gives one empty piece
    // with a real separator but no pieces with an empty one. An empty separator cuts after each
    // byte, so a two-byte character comes out as two halves.
    const SplitCase splits[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {",a,", ",", {"", "a", ""}},
        {"", ",", {""}},
        {"", "", {}},
        {"ab", "", {"a", "b"}},
        {"\xC3\xA9", "", {"\xC3", "\xA9"}},
        {"a--b--", "--", {"a", "b", ""}},
        {"abc", "abcd", {"abc"}},
    };
    for (const auto& c : splits)
        EXPECT_EQ(strings_of(call("split", {bytes(c.text), bytes(c.sep)})), c.out) << c.text << " / " << c.sep;

    // Elements need not be strings: numbers, booleans and nil are joined as their printed text.
    EXPECT_EQ(call("join", {array_of({num(1), str("x"), Value::nil()}), str("-")}).as_str(), "1-x-nil");
    EXPECT_EQ(call("join", {array_of({}), str("-")}).as_str(), "");
    EXPECT_EQ(call("join", {array_of({num(2.5), Value::boolean(false)}), str("")}).as_str(), "2.5false");

    struct ReplaceCase {
        std::string text, old, repl, out;
    };
    // An empty search text leaves the input alone. Matches are taken from the left without
    // overlap, so "aaa" with "aa" replaced by "b" gives "ba". Inserted text is not searched again;
    // otherwise replacing "ab" by "abab" would not end.
    const ReplaceCase replaces[] = {
        {"abc", "", "x", "abc"}, {"aaa", "aa", "b", "ba"}, {"abab", "ab", "abab", "abababab"},
        {"xyz", "q", "w", "xyz"}, {"a.b.c", ".", "", "abc"},
    };
    for (const auto& c : replaces)
        EXPECT_EQ(call("string_replace", {bytes(c.text), bytes(c.old), bytes(c.repl)}).as_str(), c.out) << c.text;
}

TEST_F(StringBuiltins, SubstringCountsBytesAndClampsOffsets) {
    struct Case {
        double start;
        double end;  // NaN: no third argument
        std::string out;
    };
    const double kNone = std::nan("");
    // Offsets lose their fraction and are held within 0 and the length: 1.9 to 3.9 becomes 1 to 3,
    // "el", and -3 to 2 becomes 0 to 2, "he". An end before the start gives an empty string. The
    // 1e300 cases need the limit applied before conversion, since no integer type holds such a
    // value.
    const Case cases[] = {
        {-3, 2, "he"}, {3, 1, ""},   {1, 99, "ello"}, {5, kNone, ""}, {6, kNone, ""},
        {1.9, 3.9, "el"}, {0, kNone, "hello"}, {-1e300, 1e300, "hello"}, {0, -1e300, ""},
    };
    for (const auto& c : cases) {
        // NaN compares unequal even to itself, so isnan is needed to pick the two-argument call.
        Value r = std::isnan(c.end) ? call("substring", {str("hello"), num(c.start)})
                                    : call("string_substring", {str("hello"), num(c.start), num(c.end)});
        EXPECT_EQ(r.as_str(), c.out) << c.start << ".." << c.end;
    }
    // The end offset falls inside the two-byte character, and the cut is made there, leaving its
    // first byte.
    EXPECT_EQ(call("substring", {str("h\xC3\xA9"), num(0), num(2)}).as_str(), "h\xC3");
}

TEST_F(StringBuiltins, SearchesAndAffixes) {
    Value inner = array_of({num(1)});
    Value nan = num(std::nan(""));
    struct Case {
        Value result;
        Value expected;
    };
    // Arrays inside an array match by identity: a new array with equal contents is not found,
    // while inner itself is. A NaN finds itself although it is not equal to itself, and -0.0
    // matches 0 although their bits differ. In strings the index counts bytes, so the first "l"
    // after "h" and a two-byte character is at 3.
    const Case cases[] = {
        {call("indexOf", {array_of({num(1), num(2), num(3)}), num(2)}), num(1)},
        {call("indexOf", {array_of({str("a")}), str("a")}), num(0)},
        {call("indexOf", {array_of({inner}), array_of({num(1)})}), num(-1)},
        {call("indexOf", {array_of({inner}), inner}), num(0)},
        {call("indexOf", {array_of({nan}), nan}), num(0)},
        {call("indexOf", {array_of({num(-0.0)}), num(0)}), num(0)},
        {call("string_indexOf", {str("h\xC3\xA9llo"), str("l")}), num(3)},
        {call("string_index_of", {str("abc"), str("")}), num(0)},
        {call("indexOf", {str("abc"), str("d")}), num(-1)},
        {call("startsWith", {str(""), str("")}), Value::boolean(true)},
        {call("string_starts_with", {str("abc"), str("ab")}), Value::boolean(true)},
        {call("string_startsWith", {str("ab"), str("abc")}), Value::boolean(false)},
        {call("endsWith", {str("abc"), str("")}), Value::boolean(true)},
        {call("string_endsWith", {str("a"), str("abc")}), Value::boolean(false)},
        {call("string_ends_with", {str("abc"), str("bc")}), Value::boolean(true)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].result.bits, cases[i].expected.bits) << "case " << i;
}

TEST_F(StringBuiltins, PaddingCountsCharacters) {
    struct Case {
        const char* name;
        std::string text;
        double width;
        const char* fill;  // null: default
        std::string out;
    };
    // Width counts characters: two three-byte characters padded to 4 get two spaces. A longer fill
    // is repeated and cut at a character, so "ab" to width 7 needs five more and gets "xyzxy".
    // Text already wider than the width is returned whole, and -0.0 is accepted as a width of
    // zero.
    const Case cases[] = {
        {"string_pad_left", "7", 3, "0", "007"},
        {"string_pad_right", "ab", 7, "xyz", "abxyzxy"},
        {"string_pad_left", "\xE6\x97\xA5\xE6\x9C\xAC", 4, nullptr, "  \xE6\x97\xA5\xE6\x9C\xAC"},
        {"string_pad_left", "abc", 2, nullptr, "abc"},
        {"string_pad_right", "a", 4, "\xC3\xA9\xC3\xB6", "a\xC3\xA9\xC3\xB6\xC3\xA9"},
        {"string_pad_right", "", 0, nullptr, ""},
        {"string_pad_left", "x", -0.0, "-", "x"},
    };
    for (const auto& c : cases) {
        Value r = c.fill ? call(c.name, {bytes(c.text), num(c.width), str(c.fill)})
                         : call(c.name, {bytes(c.text), num(c.width)});
        EXPECT_EQ(r.as_str(), c.out) << c.name << " " << c.text;
    }
}

TEST_F(StringBuiltins, RepeatLinesWords) {
    EXPECT_EQ(call("string_repeat", {str("ab"), num(0)}).as_str(), "");
    EXPECT_EQ(call("string_repeat", {str("ab"), num(3)}).as_str(), "ababab");
    // The result is empty whatever the count, so the huge number must cost neither memory nor a
    // loop of that length.
    EXPECT_EQ(call("string_repeat", {str(""), num(1e12)}).as_str(), "");

    struct Case {
        const char* name;
        std::string text;
        Strings out;
    };
    // A line ends at \n, \r or the pair \r\n, and an ending at the very end adds no further line.
    // The reverse order "\n\r" is two endings with an empty line between them. Words also split at
    // \v and \f, which trim keeps, but not at the no-break space \xC2\xA0.
    const Case cases[] = {
        {"string_lines", "a\nb", {"a", "b"}},
        {"string_lines", "a\n", {"a"}},
        {"string_lines", "\n\n", {"", ""}},
        {"string_lines", "a\r\n\r\nb", {"a", "", "b"}},
        {"string_lines", "a\rb\n", {"a", "b"}},
        {"string_lines", "a\n\rb", {"a", "", "b"}},
        {"string_lines", "", {}},
        {"string_words", "  a \t b\n", {"a", "b"}},
        {"string_words", "x\xC2\xA0y\vz\f", {"x\xC2\xA0y", "z"}},
        {"string_words", " \r\n ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(strings_of(call(c.name, {bytes(c.text)})), c.out) << c.name << " " << c.text;
}

TEST_F(StringBuiltins, TextChunksByCharacters) {
    EXPECT_EQ(strings_of(call("text_chunks", {str("")})), Strings{});
    // Each chunk starts max_chars minus overlap after the last, here 2 - 1 = 1. Chunking stops
    // once a chunk reaches the end of the text, so no lone "e" follows "de".
    EXPECT_EQ(strings_of(call("text_chunks", {str("abcde"), num(2), num(1)})), (Strings{"ab", "bc", "cd", "de"}));
    EXPECT_EQ(strings_of(call("text_chunk", {str("abcde"), num(2)})), (Strings{"ab", "cd", "e"}));
    EXPECT_EQ(strings_of(call("text_chunks", {str("abcd"), num(2)})), (Strings{"ab", "cd"}));
    EXPECT_EQ(strings_of(call("text_chunks", {str("\xC3\xA9\xC3\xA9\xC3\xA9"), num(2)})),
              (Strings{"\xC3\xA9\xC3\xA9", "\xC3\xA9"}));

    std::string thousand(1000, 'x');
    // Cycling through the alphabet makes a chunk that starts a few characters off compare unequal,
    // which a run of the same letter would hide.
    for (int i = 0; i < 1000; ++i) thousand[i] = static_cast<char>('a' + i % 26);
    // The step is 800 - 100 = 700, so the second chunk covers 700 to 1000 and ends the text.
    Strings chunks = strings_of(call("text_chunks", {bytes(thousand), num(800), num(100)}));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], thousand.substr(0, 800));
    EXPECT_EQ(chunks[1], thousand.substr(700));
    // With no further arguments the chunks hold 800 characters and do not overlap, leaving 200 for
    // the second.
    EXPECT_EQ(strings_of(call("text_chunks", {bytes(thousand)})), (Strings{thousand.substr(0, 800), thousand.substr(800)}));
}

TEST_F(StringBuiltins, CharacterBoundaries) {
    using B = std::vector<std::uint64_t>;
    struct Case {
        std::string text;
        B out;
    };
    // The result lists the byte offset where each character starts, then the text's length, so
    // empty text still gives {0}. Bytes that form no complete character count one by one:
    // "\xE2\x82" followed by "A" gives 0, 1, 2, 3, while the complete "\xE2\x82\xAC" gives 0 and
    // 3.
    const Case cases[] = {
        {"", {0}},
        {"ab", {0, 1, 2}},
        {"\xFF", {0, 1}},
        {"a\xC3", {0, 1, 2}},
        {"\xE2\x82" "A", {0, 1, 2, 3}},
        {"\xE2\x82\xAC", {0, 3}},
        {"\xF0\x9F\x98\x80!", {0, 4, 5}},
        {"\x80\xBF", {0, 1, 2}},
        {"\xF8\x80", {0, 1, 2}},
        {"\xC3\xA9", {0, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(ZevoStd::utf8_boundaries(c.text), c.out) << c.text;
}

TEST_F(StringBuiltins, ErrorMessages) {
    struct Case {
        std::string message, expected;
    };
    // A builtin called by a further name reports its own name, as string_upper does with
    // "upper()". The text after "got" is the value itself, not its type, so the string "1" reads
    // as got 1. The fill and overlap checks apply even where the text would need no padding or is
    // empty.
    const Case cases[] = {
        {error_of("string_upper", {num(5)}), "upper(): arg 1 must be a string, got 5"},
        {error_of("string_trim", {str("a"), str("b")}), "trim(): expected 1 arg(s), got 2"},
        {error_of("string_pad_left", {str("abc"), num(2), str("")}), "string_pad_left(): fill must not be empty"},
        {error_of("string_pad_right", {str("a"), num(5), str("")}), "string_pad_right(): fill must not be empty"},
        {error_of("string_pad_left", {str("a"), num(-1)}), "string_pad_left(): arg 2 must be a non-negative integer"},
        {error_of("string_repeat", {str("ab"), num(-1)}), "string_repeat(): arg 2 must be a non-negative integer"},
        {error_of("string_repeat", {str("ab"), num(1.5)}), "string_repeat(): arg 2 must be a non-negative integer"},
        {error_of("text_chunks", {str("abc"), num(2), num(2)}), "text_chunks(): overlap must be smaller than max_chars"},
        {error_of("text_chunk", {str(""), num(1), num(5)}), "text_chunks(): overlap must be smaller than max_chars"},
        {error_of("text_chunks", {str("abc"), num(0)}), "text_chunks(): arg 2 must be a positive integer"},
        {error_of("text_chunks", {}), "text_chunks(): expected 1..3 arg(s), got 0"},
        {error_of("indexOf", {num(3), str("a")}), "indexOf(): arg 1 must be a string, got 3"},
        {error_of("string_index_of", {str("a"), num(1)}), "indexOf(): arg 2 must be a string, got 1"},
        {error_of("substring", {str("a")}), "substring(): expected 2..3 arg(s), got 1"},
        {error_of("substring", {str("a"), str("1")}), "substring(): arg 2 must be a number, got 1"},
        {error_of("join", {str("a"), str(",")}), "join(): arg 1 must be an array, got a"},
        {error_of("split", {str("a"), Value::nil()}), "split(): arg 2 must be a string, got nil"},
        {error_of("string_replace", {str("a"), str("b")}), "replace(): expected 3 arg(s), got 2"},
        {error_of("string_starts_with", {str("a"), num(1)}), "startsWith(): arg 2 must be a string, got 1"},
        {error_of("string_ends_with", {num(1), str("a")}), "endsWith(): arg 1 must be a string, got 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
}

}  // namespace
