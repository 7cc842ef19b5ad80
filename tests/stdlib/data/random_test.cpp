// The seeded generator, its builtins, UUIDs and the OS-random builtins.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/random_engine.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Checks the random builtins against a reference Mersenne Twister for exact values, from a
// repeated seed for stable results, and over many rounds for ranges, messages and shapes. The
// seeded builtins draw from one shared generator, so a test that compares values seeds first and
// then depends on the order of its calls. To show that some calls leave the sequence alone, a test
// seeds, draws, seeds again, makes those calls and draws once more. OS-random output can't be
// predicted, so only its shape, spread and independence from the seed are tested.
class Random : public builtin_test::HeapTest {};

std::vector<double> numbers(Value arr) {
    std::vector<double> out;
    for (Value v : arr.as_array()->elements) out.push_back(v.as_num());
    return out;
}

TEST_F(Random, GeneratorIsTheSixtyFourBitMersenneTwister) {
    call("random_seed", {num(5489)});
    ZevoStd::RandomEngine& e = ZevoStd::rng();
    // Discards 9999 draws so that the next is the 10000th, the value the C++ standard fixes for
    // mt19937_64 under its default seed of 5489.
    for (int i = 0; i < 9999; ++i) ZevoStd::raw_draw(e);
    EXPECT_EQ(ZevoStd::raw_draw(e), 9981545732273789042ull);

    // Draws follow the seeded sequence: a unit draw scales by 2^-64, an
    // index draw takes the high word of the product.
    std::mt19937_64 reference(42);
    call("random_seed", {num(42)});
    // The initialisers run left to right, so these are the first three draws in order. Each
    // builtin call below must use up exactly one draw, or the later comparisons would meet the
    // wrong word.
    const std::uint64_t x0 = reference(), x1 = reference(), x2 = reference();
    EXPECT_EQ(call("random", {}).as_num(), static_cast<double>(x0) * 0x1p-64);
    // The high 64 bits of x1 * 1000 map the draw onto 0..999: a word of 2^63, half the range,
    // gives 500. The product can need 74 bits, hence the 128-bit type.
    EXPECT_EQ(call("random_int", {num(1000)}).as_num(),
              static_cast<double>(static_cast<unsigned __int128>(x1) * 1000 >> 64));
    EXPECT_EQ(numbers(call("random_bytes", {num(1)})), std::vector<double>{static_cast<double>(x2 >> 56)});
}

TEST_F(Random, ASeedRepeatsEveryEngineDraw) {
    // Records the results of the engine-backed calls, in a fixed order, as one string. A call that
    // took randomness from elsewhere would make its own entry differ between runs, and one that
    // used a varying number of draws would shift the later entries.
    auto run = [] {
        std::string trace;
        Value arr = call("json_parse", {str("[1,2,3,4,5,6,7,8,9]")});
        EXPECT_EQ(call("random_seed", {num(42)}).as_num(), 42);
        trace += call("random", {}).to_str() + ";";
        trace += call("random", {num(100)}).to_str() + ";";
        trace += call("random", {num(-5), num(5)}).to_str() + ";";
        trace += call("random_int", {num(7)}).to_str() + ";";
        trace += call("random_int", {num(3), num(9)}).to_str() + ";";
        trace += call("random_float", {num(2), num(4)}).to_str() + ";";
        trace += call("random_bool", {}).to_str() + ";";
        trace += call("random_choice", {arr}).to_str() + ";";
        trace += call("random_shuffle", {arr}).to_str() + ";";
        trace += call("random_bytes", {num(5)}).to_str() + ";";
        trace += call("uuid_v4", {}).to_str() + ";";
        trace += call("uuid", {}).to_str();
        return trace;
    };
    const std::string first = run();
    EXPECT_EQ(run(), first);
    call("random_seed", {num(43)});
    EXPECT_NE(run().substr(0, 20), std::string());
}

TEST_F(Random, FailedCallsDrawNothing) {
    call("random_seed", {num(9)});
    // The reference is the first draw after seed 9. Had a failing call below consumed a word
    // before rejecting its arguments, the last line would see a later draw instead.
    const double expected = call("random", {}).as_num();
    call("random_seed", {num(9)});
    EXPECT_NE(error_of("random_int", {num(0)}), "");
    EXPECT_NE(error_of("random_bytes", {num(-1)}), "");
    EXPECT_NE(error_of("random_choice", {call("json_parse", {str("[]")})}), "");
    EXPECT_NE(error_of("uuid_v4", {num(1)}), "");
    EXPECT_EQ(call("random", {}).as_num(), expected);
}

TEST_F(Random, RangesOfRandomAndRandomInt) {
    call("random_seed", {num(1)});
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(call("random", {num(1)}).as_num(), 0);
        // A single argument is an excluded maximum with its fraction dropped: 2.9 becomes 2, which
        // leaves 0 and 1.
        const double a = call("random", {num(2.9)}).as_num();
        EXPECT_TRUE(a == 0 || a == 1) << a;
        // With two arguments the maximum is included, so equal bounds form a valid range of one
        // value.
        EXPECT_EQ(call("random", {num(3), num(3)}).as_num(), 3);
        // Bounds are cut toward zero, giving -2..2. Rounding down would turn -2.5 into -3 and
        // allow a result below the requested minimum.
        const double b = call("random", {num(-2.5), num(2.5)}).as_num();
        EXPECT_TRUE(b >= -2 && b <= 2 && b == std::floor(b)) << b;
        const double c = call("random_int", {num(5)}).as_num();
        EXPECT_TRUE(c >= 0 && c <= 4 && c == std::floor(c)) << c;
        const double d = call("random_int", {num(-3), num(-1)}).as_num();
        EXPECT_TRUE(d >= -3 && d <= -1 && d == std::floor(d)) << d;
        const double u = call("random", {}).as_num();
        EXPECT_TRUE(u >= 0 && u < 1) << u;
    }
}

TEST_F(Random, FloatAndBool) {
    call("random_seed", {num(2)});
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(call("random_float", {num(0)}).as_num(), 0);
        EXPECT_EQ(call("random_float", {num(1), num(1)}).as_num(), 1);
        const double f = call("random_float", {num(-1), num(3)}).as_num();
        EXPECT_TRUE(f >= -1 && f < 3) << f;
        // The width of this range is 2e308, above the largest double of about 1.8e308. Computing
        // max - min directly would overflow to infinity, and the result must still be finite.
        const double wide = call("random_float", {num(-1e308), num(1e308)}).as_num();
        EXPECT_TRUE(std::isfinite(wide) && wide >= -1e308 && wide <= 1e308) << wide;
        EXPECT_FALSE(call("random_bool", {num(0)}).as_bool());
        EXPECT_TRUE(call("random_bool", {num(1)}).as_bool());
    }
}

TEST_F(Random, ArgumentErrors) {
    const double inf = HUGE_VAL, nan = std::nan("");
    // Each row gives a builtin, its arguments and the full error text. Several sit on a boundary:
    // 0.5 is cut to 0 and so isn't positive, 1048577 is one past the byte limit, and 1e19, beyond
    // the signed 64-bit maximum of about 9.2e18, gets the same message as a value that is too
    // small. The secure_random names report errors under the crypto_random names.
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* message;
    } cases[] = {
        {"random", {num(inf)}, "random(): max must be finite"},
        {"random", {num(nan)}, "random(): max must be finite"},
        {"random", {num(0.5)}, "random(): max must be positive"},
        {"random", {num(1e19)}, "random(): max must be positive"},
        {"random", {num(1), num(inf)}, "random(): min and max must be finite"},
        {"random", {num(5), num(4)}, "random(): max must be greater than or equal to min"},
        {"random", {str("5")}, "random(): arg 1 must be a number, got 5"},
        {"random_int", {num(0)}, "random_int(): max must be positive"},
        {"random_int", {num(1.5)}, "random_int(): arg 1 must be an integer"},
        {"random_int", {num(1), num(nan)}, "random_int(): arg 2 must be an integer"},
        {"random_int", {num(5), num(4)}, "random_int(): max must be greater than or equal to min"},
        {"random_float", {num(-1)}, "random_float(): max must be greater than or equal to min"},
        {"random_float", {num(2), num(1)}, "random_float(): max must be greater than or equal to min"},
        {"random_float", {num(-inf), num(1)}, "random_float(): max must be greater than or equal to min"},
        {"random_float", {num(nan)}, "random_float(): max must be greater than or equal to min"},
        {"random_bool", {num(1.5)}, "random_bool(): probability must be between 0 and 1"},
        {"random_bool", {num(-0.1)}, "random_bool(): probability must be between 0 and 1"},
        {"random_bool", {num(nan)}, "random_bool(): probability must be between 0 and 1"},
        {"random_bytes", {num(-1)}, "random_bytes(): count must be non-negative"},
        {"random_bytes", {num(1048577)}, "random_bytes(): count exceeds 1048576"},
        {"random_bytes", {num(1e19)}, "random_bytes(): count must be non-negative"},
        {"random_seed", {num(-1)}, "random_seed(): seed must be non-negative"},
        {"random_seed", {num(1e19)}, "random_seed(): seed must be non-negative"},
        {"random_seed", {num(0.5)}, "random_seed(): arg 1 must be an integer"},
        {"secure_random_bytes", {num(-1)}, "crypto_random_bytes(): count must be non-negative"},
        {"crypto_random_bytes", {num(1048577)}, "crypto_random_bytes(): count exceeds 1048576"},
        {"secure_random_hex", {num(-1)}, "crypto_random_hex(): count must be non-negative"},
        {"crypto_random_hex", {num(2.5)}, "crypto_random_hex(): arg 1 must be an integer"},
        {"crypto_random_hex", {num(inf)}, "crypto_random_hex(): arg 1 must be an integer"},
    };
    for (Case& c : cases) {
        // Calls the function directly so that the test picks the line number passed in, 3, and can
        // check that the thrown error carries it back.
        ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(c.name);
        ASSERT_NE(fn, nullptr) << c.name;
        // Stays empty if nothing is thrown, so a call that wrongly succeeds fails the message
        // comparison below.
        std::string got;
        try {
            fn(c.args.data(), static_cast<int>(c.args.size()), 3);
        } catch (const JitThrow& e) {
            got = e.message;
            EXPECT_EQ(e.line, 3);
        }
        EXPECT_EQ(got, c.message) << c.name;
    }
    EXPECT_EQ(call("random_seed", {num(7)}).as_num(), 7);
    EXPECT_NE(error_of("random_choice", {num(1)}), "");
    EXPECT_EQ(error_of("random_choice", {call("json_parse", {str("[]")})}), "random_choice(): array must not be empty");
    EXPECT_NE(error_of("random", {num(1), num(2), num(3)}), "");
}

TEST_F(Random, ShuffleCopiesAndPermutes) {
    call("random_seed", {num(3)});
    for (const char* text : {"[]", "[1]", "[1,2]", "[1,2,3]", "[1,2,3,4,5,6,7,8,9,10,11,12]"}) {
        Value arr = call("json_parse", {str(text)});
        const std::string before = arr.to_str();
        Value out = call("random_shuffle", {arr});
        // Compares object identity: even an empty or one-element input must give a new array, not
        // the same one back.
        EXPECT_NE(out.as_array(), arr.as_array());
        EXPECT_EQ(arr.to_str(), before);
        std::vector<double> got = numbers(out), want = numbers(arr);
        // The inputs are already ascending, so sorting the output must give the input back. A lost
        // or repeated element would show here.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << text;
    }
    // Every element reaches every position over many shuffles.
    Value arr = call("json_parse", {str("[0,1,2,3,4]")});
    // Counts in seen[p][v] how often value v landed at position p. Over 2000 shuffles a fair cell
    // expects 400 hits with a standard deviation near 18, so 300 lies more than five deviations
    // below. The draws continue from seed 3, so the counts don't vary between runs.
    int seen[5][5] = {};
    for (int i = 0; i < 2000; ++i) {
        std::vector<double> v = numbers(call("random_shuffle", {arr}));
        for (int p = 0; p < 5; ++p) ++seen[p][static_cast<int>(v[p])];
    }
    for (auto& row : seen) {
        for (int count : row) EXPECT_GT(count, 300);
    }
}

TEST_F(Random, UuidShape) {
    for (int i = 0; i < 100; ++i) {
        const std::string u = call(i % 2 ? "uuid" : "uuid_v4", {}).as_str();
        ASSERT_EQ(u.size(), 36u);
        for (std::size_t p = 0; p < u.size(); ++p) {
            if (p == 8 || p == 13 || p == 18 || p == 23) {
                EXPECT_EQ(u[p], '-') << u;
            } else {
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(u[p])) && !std::isupper(u[p])) << u;
            }
        }
        EXPECT_EQ(u[14], '4') << u;
        // The first digit of the fourth group starts with the variant bits 10, which leaves binary
        // 1000 to 1011, that is 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    }
}

TEST_F(Random, BytesFromEngineAndOs) {
    EXPECT_TRUE(call("random_bytes", {num(0)}).as_array()->elements.empty());
    EXPECT_TRUE(call("crypto_random_bytes", {num(0)}).as_array()->elements.empty());
    EXPECT_EQ(call("crypto_random_hex", {num(0)}).as_str(), "");
    const std::string hex = call("secure_random_hex", {num(3)}).as_str();
    EXPECT_EQ(hex.size(), 6u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    for (const char* name : {"random_bytes", "crypto_random_bytes", "secure_random_bytes"}) {
        std::vector<double> b = numbers(call(name, {num(4096)}));
        ASSERT_EQ(b.size(), 4096u);
        int distinct[256] = {};
        for (double x : b) {
            ASSERT_TRUE(x >= 0 && x <= 255 && x == std::floor(x)) << x;
            // Marks the byte values that occurred. In 4096 fair bytes a given value is missing
            // with a chance of about e^-16, so asking for more than 200 of 256 catches a narrowed
            // source without failing by chance.
            distinct[static_cast<int>(x)] = 1;
        }
        EXPECT_GT(std::count(std::begin(distinct), std::end(distinct), 1), 200) << name;
    }
    // The OS source never touches the seeded sequence.
    call("random_seed", {num(11)});
    const double expected = call("random", {}).as_num();
    call("random_seed", {num(11)});
    call("crypto_random_bytes", {num(16)});
    EXPECT_EQ(call("random", {}).as_num(), expected);
    EXPECT_NE(call("crypto_random_hex", {num(16)}).as_str(), call("crypto_random_hex", {num(16)}).as_str());
}

// The unseeded generator's state is OS randomness in every word, not the
// expansion of one seed: under the seeding routine each word follows from
// the one before it, which an unseeded state must not show.
TEST_F(Random, UnseededStateIsWhollyFromTheOs) {
    // Streaming the engine writes its state as decimal text, the standard way to reach the words.
    // The 64-bit engine has 312 of them, and anything written after those is left unread.
    auto words = [](const std::mt19937_64& g) {
        std::stringstream text;
        text << g;
        std::vector<std::uint64_t> out(312);
        for (std::uint64_t& w : out) text >> w;
        return out;
    };
    const std::vector<std::uint64_t> a = words(ZevoStd::os_seeded_generator());
    const std::vector<std::uint64_t> b = words(ZevoStd::os_seeded_generator());
    EXPECT_NE(a, b);
    int expanded = 0;
    for (std::size_t i = 1; i < a.size(); ++i) {
        // The standard seeding recurrence, reduced modulo 2^64 by unsigned wraparound. The loop
        // starts at 1 because word 0 has no predecessor. Independent words match by chance once in
        // 2^64, so a single match already points to an expanded seed.
        if (a[i] == 6364136223846793005ull * (a[i - 1] ^ (a[i - 1] >> 62)) + i) ++expanded;
    }
    EXPECT_EQ(expanded, 0);
    // The reference: a 32-bit seed expands into every word.
    const std::vector<std::uint64_t> seeded = words(std::mt19937_64(12345u));
    // Shows that the formula does recognise an expanded seed; a mistake in it would otherwise also
    // leave the count above at zero.
    EXPECT_EQ(seeded[1], 6364136223846793005ull * (seeded[0] ^ (seeded[0] >> 62)) + 1);
}

}  // namespace
