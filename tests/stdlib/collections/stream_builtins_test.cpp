/*
 * Exercises the stream builtins by name through the shared call helpers. A stream is a plain dict
 * with an array under "data" and a cursor under "index"; the tests either get one from stream_from
 * or build one by hand to choose an odd cursor. After a call they check both the result and the
 * cursor, since consuming builtins report progress only by writing "index" back into the caller's
 * dict. Mapping and filtering give back a new stream instead, and a failed call must leave the
 * cursor where it stood.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "collection_test_util.h"
#include "stdlib/collections/collection_builtins.h"

namespace {

using namespace collection_test;

class StreamBuiltins : public HeapTest {};

Value stream_of(std::initializer_list<Value> items) { return call("stream_from", {arr(items)}); }
Value index_of(Value s) { return s.as_dict()->entries["index"]; }
Value data_of(Value s) { return s.as_dict()->entries["data"]; }
// Builds a stream by hand, with a cursor that stream_from would not produce. It sets no "type"
// entry, so the tests that read such a dict successfully also show that "data" and "index" are
// enough.
Value stream_at(Value data, double index) { return dict({{"data", data}, {"index", num(index)}}); }

TEST_F(StreamBuiltins, Messages) {
    Value s = stream_of({num(1)});
    // An empty message means the call must succeed. The path "a..b" is read only as far as the
    // lookup gets: an item without "a" ends it early, so no error appears, while an item whose "a"
    // is a dict reaches the second dot, at byte 2. The fractions matter too: index -0.5 and count
    // -0.5 are refused although they would truncate to zero, and size 0.5 passes the sign check
    // but truncates to 0, which gives the "must be positive" message.
    const ErrorCase cases[] = {
        {"stream_next", {str("x")}, "stream_next(): expected stream dict"},
        {"stream_count", {dict({{"data", str("x")}, {"index", num(0)}})}, "stream_count(): invalid stream"},
        {"stream_take", {dict({{"data", arr({})}}), num(1)}, "stream_take(): invalid stream"},
        {"stream_skip", {dict({{"data", arr({})}, {"index", str("0")}}), num(1)}, "stream_skip(): invalid stream"},
        {"stream_next", {stream_at(arr({num(1)}), -1)}, "stream_next(): invalid stream index"},
        {"stream_next", {stream_at(arr({num(1)}), -0.5)}, "stream_next(): invalid stream index"},
        {"stream_collect", {stream_at(arr({}), std::numeric_limits<double>::quiet_NaN())},
         "stream_collect(): invalid stream index"},
        {"stream_from", {num(1)}, "stream_from(): expected array or string"},
        {"stream_from", {}, "stream_from(): expected 1 arg(s), got 0"},
        {"stream_next", {s, s}, "stream_next(): expected 1 arg(s), got 2"},
        {"stream_take", {s, num(-0.5)}, "stream_take(): count must be non-negative"},
        {"stream_take", {s, str("1")}, "stream_take(): arg 2 must be a number, got 1"},
        {"stream_skip", {s, num(-1)}, "stream_skip(): count must be non-negative"},
        {"stream_batch", {s, num(-1)}, "stream_batch(): count must be non-negative"},
        {"stream_batch", {s, num(0.5)}, "stream_batch(): size must be positive"},
        {"stream_window", {s, num(-1), num(-1)}, "stream_window(): count must be non-negative"},
        {"stream_window", {s, num(1), num(-1)}, "stream_window(): count must be non-negative"},
        {"stream_window", {s, num(0), num(0)}, "stream_window(): size must be positive"},
        {"stream_window", {s, num(2), num(0.9)}, "stream_window(): step must be positive"},
        {"stream_window", {s}, "stream_window(): expected 2..3 arg(s), got 1"},
        {"stream_map", {s, num(1)}, "stream_map(): arg 2 must be a string, got 1"},
        {"stream_map", {stream_of({dict({})}), str("a..b")}, ""},
        {"stream_map", {stream_of({dict({{"a", dict({})}})}), str("a..b")}, "stream_map(): expected key at byte 2"},
        {"stream_filter", {s, arr({})}, "stream_filter(): arg 2 must be a dict, got []"},
        {"stream_join", {s, num(1)}, "stream_join(): arg 2 must be a string, got 1"},
        {"stream_sum", {stream_of({num(1), str("2")})}, "stream_sum(): stream value must be a number, got 2"},
        {"stream_avg", {stream_of({dict({})}), str("v")}, "stream_avg(): stream value must be a number, got nil"},
        {"stream_sum", {s, nil()}, "stream_sum(): arg 2 must be a string, got nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of_args(c.name, c.args), c.message) << c.name;
}

TEST_F(StreamBuiltins, FromTextSplitsLines) {
    struct Case {
        std::string text;
        std::string lines;  // JSON
    };
    // A newline ends a line instead of separating two, so "a\n" is one line and "x\ny\n\n" is
    // three, the last one empty. A carriage return is kept as part of its line.
    const Case cases[] = {
        {"", "[]"},
        {"a\n", "[\"a\"]"},
        {"a\n\nb", "[\"a\",\"\",\"b\"]"},
        {"a\r\nb", "[\"a\\r\",\"b\"]"},
        {"\n", "[\"\"]"},
        {"x\ny\n\n", "[\"x\",\"y\",\"\"]"},
    };
    for (const auto& c : cases) {
        Value s = call("stream_from", {Value::string(c.text)});
        EXPECT_EQ(json(data_of(s)), c.lines) << c.text;
    }
    // Empty text still gives a proper stream, just one with nothing to read: next returns nil and
    // the count is 0.
    Value s = call("stream_from", {str("")});
    EXPECT_TRUE(call("stream_next", {s}).is_nil());
    EXPECT_EQ(call("stream_count", {s}).as_num(), 0);
    EXPECT_EQ(s.as_dict()->entries["type"].as_str(), "stream");
}

TEST_F(StreamBuiltins, CursorSharesItsArray) {
    Value items = arr({num(1)});
    Value s = call("stream_from", {items});
    // Equal bits mean the very same array object, not a copy, which is why the push further down
    // can be seen through the stream.
    EXPECT_EQ(data_of(s).bits, items.bits);
    EXPECT_EQ(call("stream_next", {s}).as_num(), 1);
    EXPECT_TRUE(call("stream_next", {s}).is_nil());
    // Reading at the end returns nil without moving the cursor. It stays at 1, so the element
    // pushed next, which lands at position 1, is the one the following read returns.
    EXPECT_EQ(index_of(s).as_num(), 1);
    call("push", {items, str("late")});
    EXPECT_EQ(call("stream_next", {s}).as_str(), "late");

    // A fractional cursor is truncated before use: 1.7 reads position 1, which holds 2, and the
    // cursor is written back as the whole number 2.
    Value frac = stream_at(arr({num(1), num(2), num(3)}), 1.7);
    EXPECT_EQ(call("stream_next", {frac}).as_num(), 2);
    EXPECT_EQ(index_of(frac).as_num(), 2);
}

TEST_F(StreamBuiltins, TakeSkipCount) {
    Value s = stream_of({num(1), num(2), num(3), num(4)});
    // A fractional count is truncated as well, so 2.9 takes two elements.
    EXPECT_EQ(json(call("stream_take", {s, num(2.9)})), "[1,2]");
    EXPECT_EQ(index_of(s).as_num(), 2);
    EXPECT_EQ(json(call("stream_take", {s, num(0)})), "[]");
    EXPECT_EQ(index_of(s).as_num(), 2);
    // Counting reports what is left, 4 - 2 = 2, and must not consume it: the skip after it still
    // finds both elements.
    EXPECT_EQ(call("stream_count", {s}).as_num(), 2);
    // The result is the number really skipped, not the number asked for, and the cursor stops at
    // the length, 4.
    EXPECT_EQ(call("stream_skip", {s, num(5)}).as_num(), 2);
    EXPECT_EQ(index_of(s).as_num(), 4);
    EXPECT_EQ(json(call("stream_take", {s, num(3)})), "[]");
    EXPECT_EQ(call("stream_skip", {s, num(3)}).as_num(), 0);
    EXPECT_EQ(index_of(s).as_num(), 4);

    Value beyond = stream_at(arr({num(1)}), 9);
    EXPECT_EQ(call("stream_count", {beyond}).as_num(), 0);
    EXPECT_EQ(call("stream_skip", {beyond, num(1)}).as_num(), 0);
    // Skipping from beyond the end leaves the cursor at 9. This differs from stream_collect and
    // stream_sum, which write the length back in that case.
    EXPECT_EQ(index_of(beyond).as_num(), 9);

    // An infinite count takes all that is left, and NaN counts as zero; neither is an error.
    Value inf = stream_of({num(1), num(2)});
    EXPECT_EQ(json(call("stream_take", {inf, num(INFINITY)})), "[1,2]");
    Value nan = stream_of({num(1), num(2)});
    EXPECT_EQ(json(call("stream_take", {nan, num(std::numeric_limits<double>::quiet_NaN())})), "[]");
}

TEST_F(StreamBuiltins, ConsumingBuiltins) {
    struct Case {
        const char* name;
        std::vector<Value> extra;
        std::string out;  // display text
    };
    // Every case needs its own stream, because the call before it has moved the cursor to the end.
    auto five = [] { return stream_of({num(1), num(2), num(3), num(4), num(5)}); };
    // Batches keep a short last group, here [5], while windows must be full. With size 2 and step
    // 2 the windows start at 0 and 2; a start at 4 would have only one element, so 5 is left out.
    // The step is 1 when not given, and an infinite step yields just the first window.
    const Case cases[] = {
        {"stream_collect", {}, "[1, 2, 3, 4, 5]"},
        {"stream_batch", {num(2)}, "[[1, 2], [3, 4], [5]]"},
        {"stream_batch", {num(INFINITY)}, "[[1, 2, 3, 4, 5]]"},
        {"stream_window", {num(2)}, "[[1, 2], [2, 3], [3, 4], [4, 5]]"},
        {"stream_window", {num(2), num(2)}, "[[1, 2], [3, 4]]"},
        {"stream_window", {num(3), num(INFINITY)}, "[[1, 2, 3]]"},
        {"stream_window", {num(6)}, "[]"},
        {"stream_join", {}, "12345"},
        {"stream_join", {str(", ")}, "1, 2, 3, 4, 5"},
        {"stream_sum", {}, "15"},
        {"stream_avg", {}, "3"},
    };
    for (const auto& c : cases) {
        Value s = five();
        // The copy in the argument list refers to the same dict as s, so the cursor written by the
        // call can be read through s afterwards.
        std::vector<Value> args{s};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(call_args(c.name, args).to_str(), c.out) << c.name;
        // The whole stream is consumed even when elements do not show up in the result, as with a
        // window of 6 over five elements.
        EXPECT_EQ(index_of(s).as_num(), 5) << c.name;
    }

    // Starting part way, and past the end (which is written back as the length).
    Value part = stream_at(arr({num(1), num(2), num(3)}), 1);
    EXPECT_EQ(call("stream_collect", {part}).to_str(), "[2, 3]");
    Value past = stream_at(arr({num(1), num(2)}), 7);
    EXPECT_EQ(call("stream_collect", {past}).to_str(), "[]");
    EXPECT_EQ(index_of(past).as_num(), 2);
    Value past_sum = stream_at(arr({num(1), num(2)}), 7);
    EXPECT_EQ(call("stream_sum", {past_sum}).as_num(), 0);
    EXPECT_EQ(index_of(past_sum).as_num(), 2);
    // With nothing to read, the sum is 0 but the average is nil, as there is no count to divide
    // by.
    EXPECT_TRUE(call("stream_avg", {stream_at(arr({}), 0)}).is_nil());

    EXPECT_EQ(call("stream_join", {stream_of({num(1), str("b"), nil()}), str(",")}).as_str(), "1,b,nil");
    // The optional string is a path looked up in each item, so this adds 2 and 0.5.
    EXPECT_EQ(call("stream_sum", {stream_of({dict({{"v", num(2)}}), dict({{"v", num(0.5)}})}), str("v")}).as_num(),
              2.5);
    // Infinity plus minus infinity is NaN, which does not equal itself, so the bits are compared.
    // That also pins the result to the one canonical NaN pattern.
    EXPECT_EQ(call("stream_avg", {stream_of({num(INFINITY), num(-INFINITY)})}).bits, Value::kCanonicalNaN);
}

TEST_F(StreamBuiltins, FailureLeavesTheStreamAsItWas) {
    // The bad value comes second, so the sum has a good element before it fails. The cursor must
    // still read 0, which means it may be written only once the whole call has succeeded.
    Value s = stream_of({num(1), str("2"), num(3)});
    EXPECT_NE(error_of("stream_sum", {s}), "");
    EXPECT_EQ(index_of(s).as_num(), 0);
    EXPECT_NE(error_of("stream_window", {s, num(0)}), "");
    EXPECT_EQ(index_of(s).as_num(), 0);
    Value rows = stream_of({dict({{"a", dict({})}})});
    EXPECT_NE(error_of("stream_map", {rows, str("a..b")}), "");
    EXPECT_EQ(index_of(rows).as_num(), 0);
}

TEST_F(StreamBuiltins, MapAndFilterMakeNewStreams) {
    Value named = dict({{"name", str("a")}});
    // The last argument stands in for items where the path finds nothing, both a dict without the
    // key and an item that is no dict at all.
    Value m = call("stream_map", {stream_of({named, dict({}), num(5)}), str("name"), str("?")});
    EXPECT_EQ(data_of(m).to_str(), "[\"a\", \"?\", \"?\"]");
    EXPECT_EQ(index_of(m).as_num(), 0);
    // A key that is present with the value nil counts as found, so nil is kept and the default is
    // not used.
    Value found_nil = call("stream_map", {stream_of({dict({{"name", nil()}}), dict({})}), str("name"), str("?")});
    EXPECT_EQ(data_of(found_nil).to_str(), "[nil, \"?\"]");

    Value a1 = dict({{"a", num(1)}});
    // Empty criteria accept any dict, yet items that are not dicts are still dropped. The bits
    // check shows that the kept item is the original object.
    Value f = call("stream_filter", {stream_of({a1, num(3), str("x")}), dict({})});
    ASSERT_EQ(data_of(f).as_array()->elements.size(), 1u);
    EXPECT_EQ(data_of(f).as_array()->elements[0].bits, a1.bits);

    struct Case {
        Value criteria;
        Value item;
        bool passes;
    };
    // Criteria name the keys that must match; extra keys in the item are ignored. Values compare
    // by content and without conversion, so 1 does not match "1", but 0.0 matches -0.0 and two
    // separate arrays [1] match. A nil criterion needs the key to be there: an empty dict does not
    // pass.
    const Case cases[] = {
        {dict({{"a", num(1)}}), dict({{"a", num(1)}, {"b", num(2)}}), true},
        {dict({{"a", num(1)}}), dict({{"a", str("1")}}), false},
        {dict({{"a", num(1)}}), dict({{"b", num(1)}}), false},
        {dict({{"a", num(0.0)}}), dict({{"a", num(-0.0)}}), true},
        {dict({{"a", arr({num(1)})}}), dict({{"a", arr({num(1)})}}), true},
        {dict({{"a", arr({num(1)})}}), dict({{"a", arr({num(1), num(2)})}}), false},
        {dict({{"a", dict({{"x", nil()}})}}), dict({{"a", dict({{"x", nil()}})}}), true},
        {dict({{"a", dict({{"x", nil()}})}}), dict({{"a", dict({{"y", nil()}})}}), false},
        {dict({{"a", nil()}}), dict({{"a", boolean(false)}}), false},
        {dict({{"a", nil()}}), dict({}), false},
    };
    for (const auto& c : cases) {
        Value r = call("stream_filter", {stream_of({c.item}), c.criteria});
        EXPECT_EQ(data_of(r).as_array()->elements.size(), c.passes ? 1u : 0u) << c.criteria.to_str() << c.item.to_str();
    }

    // Values that hold themselves compare without recursing for ever.
    GCArray* x = GC::allocate<GCArray>();
    // Each array holds only itself, and x and y are different objects, so a plain element by
    // element comparison would descend without end. The expected outcome is that they do not
    // match.
    x->elements.push_back(Value::object(x));
    GCArray* y = GC::allocate<GCArray>();
    y->elements.push_back(Value::object(y));
    Value r = call("stream_filter", {stream_of({dict({{"a", Value::object(x)}})}), dict({{"a", Value::object(y)}})});
    EXPECT_EQ(data_of(r).as_array()->elements.size(), 0u);
}

TEST_F(StreamBuiltins, LinesOfAFile) {
    // This has to be a writable array, because mkstemp replaces the X characters in place with the
    // name it chose.
    char path[] = "/tmp/zevo_stream_lines_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The explicit length of 16 keeps the NUL byte and what follows it; built from the literal
    // alone, the string would stop before "\0three".
    const std::string text("one\r\n\ntwo\n\0three", 16);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    Value s = call("stream_lines", {str(path)});
    // The file can go at once, since the lines are already held in the stream's array. Removing it
    // before the assertions also means a failed one leaves nothing behind.
    unlink(path);
    const auto& lines = data_of(s).as_array()->elements;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].as_str(), "one\r");
    EXPECT_EQ(lines[1].as_str(), "");
    EXPECT_EQ(lines[2].as_str(), "two");
    EXPECT_EQ(lines[3].as_str(), std::string("\0three", 6));
    EXPECT_EQ(index_of(s).as_num(), 0);
    EXPECT_EQ(s.as_dict()->entries["type"].as_str(), "stream");

    // A file that cannot be opened is reported under the name file_read(), whereas argument errors
    // carry the name stream_lines().
    EXPECT_EQ(error_of("stream_lines", {str("/nonexistent/zevo/x.txt")}),
              "file_read(): cannot open '/nonexistent/zevo/x.txt'");
    EXPECT_EQ(error_of("stream_lines", {num(1)}), "stream_lines(): arg 1 must be a string, got 1");
    EXPECT_EQ(error_of("stream_lines", {}), "stream_lines(): expected 1 arg(s), got 0");
}

TEST_F(StreamBuiltins, OverlappingWindowsAreBounded) {
    GCArray* big = GC::allocate<GCArray>();
    big->elements.assign(30000, num(1));
    Value s = call("stream_from", {Value::object(big)});
    // With a step of 1 there would be 30000 - 15000 + 1 = 15001 windows of 15000 elements, over
    // 225 million in total. The call must refuse this and leave the cursor at 0.
    EXPECT_EQ(error_of("stream_window", {s, num(15000)}), "stream_window(): too many elements");
    EXPECT_EQ(index_of(s).as_num(), 0);
    // The same stream works with windows that do not overlap: 3000 windows of 10 hold only the
    // 30000 elements of the source.
    EXPECT_EQ(call("stream_window", {s, num(10), num(10)}).as_array()->elements.size(), 3000u);
}

}  // namespace
