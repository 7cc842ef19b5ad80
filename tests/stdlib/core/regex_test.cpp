/*
 * Checks the regex builtins and the layer beneath them: the compiled-pattern cache and the match
 * iterator. Most tests are tables of string arguments whose results, or error messages, are turned
 * into text and compared. Others feed very large or explosive inputs to show that a match ends in
 * a result or a script error. The cache tests rely on exact entry counts, so they first bring the
 * shared cache to a known size. The last tests run threads and nested iterators directly on the
 * C++ classes, without script values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/regex_wrapper.h"
#include "builtin_test_util.h"
#include "vm/gc.h"
#include "vm/objects.h"

namespace {

using namespace builtin_test;

class RegexBuiltins : public HeapTest {};

// Strings as their text, nil as "<nil>", arrays bracketed.
std::string show(Value v) {
    // Nil is told apart from an empty string, which shows as ''. That difference matters for
    // groups that took no part in a match.
    if (v.is_nil()) return "<nil>";
    if (v.is_str()) return "'" + v.as_str() + "'";
    if (v.is_arr()) {
        std::string out = "[";
        bool first = true;
        for (Value e : v.as_array()->elements) {
            if (!first) out += ", ";
            first = false;
            // Recursion prints the nested arrays that regex_captures returns.
            out += show(e);
        }
        return out + "]";
    }
    return v.to_str();
}

// All arguments are strings; calls with other types are tested through error_of.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected;  // show() of the result
};

// A thrown error becomes part of the text, so it fails its own case and the loop goes on. A
// missing builtin ends this helper at once, but not the test that called it.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        std::vector<Value> args;
        for (const auto& a : c.args) args.push_back(Value::string(a));
        ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(c.name);
        ASSERT_NE(fn, nullptr) << c.name;
        std::string got;
        try {
            got = show(fn(args.data(), static_cast<int>(args.size()), 1));
        } catch (const JitThrow& e) {
            got = "error: " + e.message;
        }
        std::string where = c.name;
        for (const auto& a : c.args) where += " '" + a + "'";
        EXPECT_EQ(got, c.expected) << where;
    }
}

TEST_F(RegexBuiltins, MatchSearchesWithEcmaScriptAnchorsAndDot) {
    // Matching works on bytes: the two bytes of one accented letter match "^..$" and are not word
    // characters. The end anchor does not match before a final newline, and the start anchor does
    // not match after one. A back-reference to a group that did not take part matches empty, which
    // is why "(a)?\1b" accepts "b".
    run_cases({
        {"regex_match", {"xabcx", "abc"}, "true"},
        {"regex_match", {"abc", "^b"}, "false"},
        {"regex_match", {"ABC", "abc"}, "false"},
        {"regex_match", {"a\n", "a$"}, "false"},
        {"regex_match", {"a\nb", "^b"}, "false"},
        {"regex_match", {"a\nb", "a.b"}, "false"},
        {"regex_match", {"a\rb", "a.b"}, "false"},
        {"regex_match", {"a\tb", "a.b"}, "true"},
        {"regex_match", {"\xC3\xA9", "^..$"}, "true"},
        {"regex_match", {"\xC3\xA9", "\\w"}, "false"},
        {"regex_match", {"x_9", "^\\w+$"}, "true"},
        {"regex_match", {"\x0B", "^\\s$"}, "true"},
        {"regex_match", {"A", "\\x41"}, "true"},
        {"regex_match", {"A", "\\u0041"}, "true"},
        {"regex_match", {"b", "(a)?\\1b"}, "true"},
        {"regex_match", {"", ""}, "true"},
        {"regex_match", {"x", "[^]"}, "true"},
    });
}

TEST_F(RegexBuiltins, SplitFindAllCaptures) {
    // Split keeps leading and inner empty pieces but drops a trailing one, except that an empty
    // subject still gives one empty string. An empty pattern matches at 0, 1, 2 and 3 in "abc",
    // which gives '', 'a', 'b', 'c' and a dropped tail. Likewise "a*" on "aab" finds 'aa', then an
    // empty match at 2 and another at the end. With no match, regex_capture returns nil and
    // regex_captures an empty array.
    run_cases({
        {"regex_split", {"", ","}, "['']"},
        {"regex_split", {"a,", ","}, "['a']"},
        {"regex_split", {"a,,b,", ","}, "['a', '', 'b']"},
        {"regex_split", {",a", ","}, "['', 'a']"},
        {"regex_split", {"a1b2c", "[0-9]"}, "['a', 'b', 'c']"},
        {"regex_split", {"abc", ""}, "['', 'a', 'b', 'c']"},
        {"regex_split", {"abc", "x"}, "['abc']"},
        {"regex_find_all", {"a1b22", "[0-9]+"}, "['1', '22']"},
        {"regex_find_all", {"abc", "x*"}, "['', '', '', '']"},
        {"regex_find_all", {"aab", "a*"}, "['aa', '', '']"},
        {"regex_find_all", {"abab", "^ab"}, "['ab']"},
        {"regex_find_all", {"ab cd", "\\b\\w"}, "['a', 'c']"},
        {"regex_find_all", {"q", "z"}, "[]"},
        {"regex_capture", {"ab", "(a)|(x)"}, "['a', 'a', <nil>]"},
        {"regex_capture", {"q", "a"}, "<nil>"},
        {"regex_capture", {"k=v", "(?:(\\w)=)(\\w)"}, "['k=v', 'k', 'v']"},
        {"regex_captures", {"a1b2", "([a-z])([0-9])"}, "[['a1', 'a', '1'], ['b2', 'b', '2']]"},
        {"regex_captures", {"zz", "[0-9]"}, "[]"},
    });
}

TEST_F(RegexBuiltins, ReplaceExpandsDollarForms) {
    // Up to two digits are taken as the group number, so $12 means group 12 even with one group
    // present, and a group that doesn't exist expands to nothing. A dollar before any other
    // character, or at the end, stays as it is. The text before a match starts where the previous
    // match ended: in "a1a2" the second "a" sees "1", not "a1".
    run_cases({
        {"regex_replace", {"a-b", "(\\w)-(\\w)", "$2-$1"}, "'b-a'"},
        {"regex_replace", {"a-b", "(\\w)-(\\w)", "$$"}, "'$'"},
        {"regex_replace", {"a-b", "(\\w)-(\\w)", "[$9]"}, "'[]'"},
        {"regex_replace", {"ab", "(a)", "[$12]"}, "'[]b'"},
        {"regex_replace", {"ab", "(a)", "$x"}, "'$xb'"},
        {"regex_replace", {"ab", "(a)", "x$"}, "'x$b'"},
        {"regex_replace", {"abc", "x*", "-"}, "'-a-b-c-'"},
        {"regex_replace", {"xaby", "ab", "[$&|$`|$']"}, "'x[ab|x|y]y'"},
        {"regex_replace", {"a1a2", "a", "<$`>"}, "'<>1<1>2'"},
        {"regex_replace", {"ab", "(a)|(b)", "[$2]"}, "'[][b]'"},
        {"regex_replace", {"abcdefghijk", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11$10$1"}, "'kja'"},
        {"regex_replace", {"ab", "(a)", "$01"}, "'ab'"},
        {"regex_replace", {"none", "z", "y"}, "'none'"},
        {"regex_escape", {"a.b*c"}, "'a\\.b\\*c'"},
        {"regex_escape", {"x-y/z"}, "'x-y/z'"},
        {"regex_escape", {"\\^$|()[]{}+?"}, "'\\\\\\^\\$\\|\\(\\)\\[\\]\\{\\}\\+\\?'"},
    });
}

TEST_F(RegexBuiltins, ErrorsCarryTheBuiltinName) {
    // Searching with rfind from position 0 is a test for a prefix. A bad pattern is reported
    // before a wrong subject here, so the compile step comes ahead of the check of argument 1.
    EXPECT_EQ(error_of("regex_match", {num(5), str("(")}).rfind("regex_match(): ", 0), 0u);
    EXPECT_NE(error_of("regex_match", {num(5), str("(")}), "regex_match(): arg 1 must be a string, got 5");
    EXPECT_EQ(error_of("regex_match", {num(5), str("a")}), "regex_match(): arg 1 must be a string, got 5");
    // This builtin has the opposite order: the subject's type is checked before the pattern is
    // compiled.
    EXPECT_EQ(error_of("regex_capture", {num(5), str("(")}), "regex_capture(): arg 1 must be a string, got 5");
    // Three faulty calls show the order in regex_replace: pattern first, then the replacement,
    // then the subject.
    EXPECT_EQ(error_of("regex_replace", {num(1), str("("), num(2)}).rfind("regex_replace(): missing closing", 0), 0u);
    EXPECT_EQ(error_of("regex_replace", {num(1), str("a"), num(2)}), "regex_replace(): arg 3 must be a string, got 2");
    EXPECT_EQ(error_of("regex_replace", {num(1), str("a"), str("b")}), "regex_replace(): arg 1 must be a string, got 1");
    for (const char* name : {"regex_split", "regex_capture", "regex_captures", "regex_find_all"}) {
        std::string msg = error_of(name, {str("x"), str("[a")});
        EXPECT_EQ(msg.rfind(std::string(name) + "(): ", 0), 0u) << msg;
        // The "(): " after the name is 4 characters, so a longer message proves that a reason
        // follows the prefix.
        EXPECT_GT(msg.size(), std::string(name).size() + 4) << msg;
    }
    EXPECT_EQ(error_of("regex_escape", {}), "regex_escape(): expected 1 arg(s), got 0");
    EXPECT_EQ(error_of("regex_split", {str("a")}), "regex_split(): expected 2 arg(s), got 1");
}

TEST_F(RegexBuiltins, CatastrophicPatternEndsWithAScriptError) {
    // No y or z follows the 40 letters, so the nested repeats would try an exponential number of
    // ways to divide them. The match has to stop at a limit and raise an error that says so.
    std::string text(40, 'x');
    std::string msg = error_of("regex_match", {Value::string(text), str("(x+x+)+[yz]")});
    EXPECT_EQ(msg.rfind("regex_match(): ", 0), 0u) << msg;
    EXPECT_NE(msg.find("limit"), std::string::npos) << msg;
}

TEST_F(RegexBuiltins, MillionByteSubjectsNeverCrash) {
    const std::string big(1'000'000, 'a');
    Value text = Value::string(big);
    EXPECT_EQ(call("regex_match", {text, str("a$")}).bits, Value::boolean(true).bits);
    EXPECT_EQ(call("regex_replace", {text, str("a"), str("b")}).as_str(), std::string(1'000'000, 'b'));
    EXPECT_EQ(call("regex_find_all", {text, str("a+")}).as_array()->elements.size(), 1u);
    // The empty pattern gives one empty leading piece and a million single letters; the empty tail
    // is dropped.
    EXPECT_EQ(call("regex_split", {text, str("")}).as_array()->elements.size(), 1'000'001u);
    // Patterns that backtrack or nest deeply either finish or fail cleanly.
    for (const char* pattern : {"(a|b)*c", "(a|aa)*$", "(?:a|b)*$", "(a*)*b", "^(a+)+$"}) {
        for (const char* name : {"regex_match", "regex_find_all"}) {
            // Either outcome passes, since how much matching work is allowed is not fixed here. An
            // error must still start with the builtin's name.
            try {
                call(name, {text, str(pattern)});
            } catch (const JitThrow& e) {
                EXPECT_EQ(e.message.rfind(std::string(name) + "(): ", 0), 0u) << e.message;
            }
        }
    }
}

TEST_F(RegexBuiltins, SubjectsTooDeepForTheJitStackStillMatch) {
    // One backtracking entry per repetition: past the thread's JIT stack on
    // a million bytes (retried on a larger stack), and too deep for any JIT
    // stack sized to a 100,000-byte subject (finished by the interpreter).
    std::string ab;
    for (int i = 0; i < 500'000; ++i) ab += "ab";
    const Value million = Value::string(ab);
    Value whole = call("regex_capture", {million, str("(a|b)*")});
    // The pattern could also succeed on a shorter piece, so the length is what shows that the
    // whole subject was consumed.
    EXPECT_EQ(whole.as_array()->elements[0].as_string()->str.size(), 1'000'000u);
    // The final c can be reached only after all million letters, so true means that the match was
    // not cut short.
    EXPECT_EQ(call("regex_match", {Value::string(ab + "c"), str("(?:a|b)*c")}).bits, Value::boolean(true).bits);
    const Value short_text = Value::string(ab.substr(0, 100'000));
    whole = call("regex_capture", {short_text, str("((((((a)|(b))))))*")});
    EXPECT_EQ(whole.as_array()->elements[0].as_string()->str.size(), 100'000u);
    // A repeated group keeps its last pass, and the subject ends in b.
    EXPECT_EQ(whole.as_array()->elements[1].as_str(), "b");
}

TEST_F(RegexBuiltins, CacheIsClearedWholeWhenFull) {
    // Fill until an insertion clears the cache, so the count is known.
    int n = 0;
    // The cache is shared by the whole process, so earlier tests may have left any number of
    // entries.
    std::size_t before = ZevoStd::regex_cache_size();
    for (;; ++n) {
        ZevoStd::cached_regex("fill" + std::to_string(n));
        std::size_t now = ZevoStd::regex_cache_size();
        // A drop in the count means that this insertion cleared the cache; a count of 1 means that
        // it was empty before. Both leave exactly one entry.
        if (now < before || now == 1) break;
        before = now;
        ASSERT_LT(n, 1000);
    }
    ASSERT_EQ(ZevoStd::regex_cache_size(), 1u);
    // Holding this pointer to the end matters: while the old regex is alive, a second compile
    // can't reuse its address, so the inequality below is meaningful.
    auto first = ZevoStd::cached_regex("p0");
    // One fill entry, p0 and the 254 patterns added here make 256, the full size.
    for (int i = 1; i < 255; ++i) ZevoStd::cached_regex("p" + std::to_string(i));
    EXPECT_EQ(ZevoStd::regex_cache_size(), 256u);
    EXPECT_EQ(ZevoStd::cached_regex("p0"), first);  // a hit: the same compiled regex
    EXPECT_EQ(ZevoStd::regex_cache_size(), 256u);
    ZevoStd::cached_regex("p255");  // 257th distinct pattern: clears
    EXPECT_EQ(ZevoStd::regex_cache_size(), 1u);
    auto again = ZevoStd::cached_regex("p0");
    EXPECT_NE(again, first);  // compiled a second time
    EXPECT_EQ(ZevoStd::regex_cache_size(), 2u);
    // The evicted regex stays usable by whoever holds it.
    ZevoStd::RegexMatches m(*first, "xp0");
    ASSERT_TRUE(m.next());
    // The match begins at 1, after the x.
    EXPECT_EQ(m.begin(), 1u);
    // Compile failures are never cached.
    EXPECT_THROW(ZevoStd::cached_regex("("), ZevoStd::RegexError);
    // The count is still 2: p255 and the recompiled p0.
    EXPECT_EQ(ZevoStd::regex_cache_size(), 2u);
    // The builtins still work on a cached pattern after the clear.
    run_cases({{"regex_find_all", {"p0 p0", "p0"}, "['p0', 'p0']"}});
}

TEST(RegexCache, ThreadsSharePatternsAndAgreeOnMatches) {
    // Misses on the same pattern race to insert; every thread must still get
    // a working regex and the same answers, with the cache clearing under it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 300; ++i) {
                // Since 7 and 290 share no factor, 300 steps take each thread through all 290
                // patterns. That is more than the 256 the cache holds, so it must clear during the
                // run.
                auto re = ZevoStd::cached_regex("t(" + std::to_string((i * 7 + t) % 290) + ")");
                ZevoStd::RegexMatches m(*re, "xt" + std::to_string((i * 7 + t) % 290) + "y");
                // The match must start after the x and fill group 1. Failures are counted in an
                // atomic, and the main thread checks the total afterwards.
                if (!m.next() || m.begin() != 1 || !m.matched(1)) ++wrong;
            }
        });
    }
    // The threads hold a reference to the counter, so they must all finish before it is read or
    // goes out of scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(ZevoStd::regex_cache_size(), 256u);
}

}  // namespace

// Match buffers are reused per thread: iterators alive at once, of patterns
// with more and fewer groups than the buffer handed back before, each see
// their own groups.
TEST(RegexMatchBuffers, NestedIteratorsOfDifferentGroupCountsKeepTheirOwnGroups) {
    // One group here, forty optional ones and a last one make 42; with the whole match counted,
    // group_count gives 43.
    std::string many = "(a)";
    for (int i = 0; i < 40; ++i) many += "(b?)";
    auto wide = ZevoStd::Regex::compile(many + "(c)");
    auto narrow = ZevoStd::Regex::compile("([0-9]+)");
    // Repeating the work lets later rounds start with buffers handed back by iterators of both
    // sizes.
    for (int round = 0; round < 3; ++round) {
        const std::string digits = "12 345 6";
        ZevoStd::RegexMatches outer(*narrow, digits);
        std::vector<std::string> seen;
        while (outer.next()) {
            // The wide iterator is created while the narrow one is in the middle of its matches,
            // so a shared buffer would overwrite the outer groups.
            ZevoStd::RegexMatches inner(*wide, "xxac");
            // In "xxac" the match starts at 2; the forty optional groups match nothing and c lands
            // in group 42.
            ASSERT_TRUE(inner.next());
            EXPECT_EQ(inner.group_count(), 43u);
            EXPECT_EQ(inner.group(42), "c");
            EXPECT_EQ(inner.begin(0), 2u);
            EXPECT_FALSE(inner.next());
            // The outer group is read after the inner iterator has run, which is the moment when a
            // mix-up would show. The text is copied into the vector before the outer iterator
            // moves on.
            seen.emplace_back(outer.group(1));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"12", "345", "6"}));
    }
}
