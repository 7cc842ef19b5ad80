// The seeded generator of the network builtins: the published MT19937-64
// check values, and draw-for-draw agreement with libstdc++'s engine and
// distributions, which use the same algorithms.

#include "stdlib/nn/seeded_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

using ZevoStd::NnNormal;
using ZevoStd::NnRandom;

constexpr std::uint64_t kSeeds[] = {0, 1, 42, 5489, 9007199254740991ull};

TEST(NnRandom, PublishedCheckValues) {
    NnRandom g(5489);
    EXPECT_EQ(g.next(), 14514284786278117030ull);
    for (int i = 2; i < 10000; ++i) g.next();
    EXPECT_EQ(g.next(), 9981545732273789042ull);
}

// Raw draws across several state regenerations, and the unit, uniform and
// normal conversions, each from its own fresh pair of generators.
TEST(NnRandom, MatchesLibstdcxxEngineAndRealDistributions) {
    for (std::uint64_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        {
            NnRandom g(seed);
            std::mt19937_64 ref(seed);
            for (int i = 0; i < 1000; ++i) ASSERT_EQ(g.next(), ref()) << i;
        }
        {
            NnRandom g(seed);
            std::mt19937_64 ref(seed);
            for (int i = 0; i < 500; ++i) {
                const double u = g.unit();
                ASSERT_EQ(u, (std::generate_canonical<double, 53>(ref))) << i;
                ASSERT_LT(u, 1.0);
            }
        }
        {
            NnRandom g(seed);
            std::mt19937_64 ref(seed);
            const double a = std::sqrt(6.0 / 7.0);
            std::uniform_real_distribution<double> dist(-a, a);
            for (int i = 0; i < 500; ++i) ASSERT_EQ(g.uniform(-a, a), dist(ref)) << i;
        }
        {
            // An odd count leaves a spare in both objects; the next draw
            // must use it in both.
            NnRandom g(seed);
            std::mt19937_64 ref(seed);
            NnNormal normal;
            std::normal_distribution<double> dist(0.5, std::sqrt(2.0 / 3.0));
            for (int i = 0; i < 501; ++i) ASSERT_EQ(normal.draw(g, 0.5, std::sqrt(2.0 / 3.0)), dist(ref)) << i;
            EXPECT_TRUE(normal.has_spare());
            EXPECT_EQ(normal.draw(g, 0.5, std::sqrt(2.0 / 3.0)), dist(ref));
            EXPECT_FALSE(normal.has_spare());
        }
    }
}

TEST(NnRandom, DroppingASpareStartsANewPair) {
    NnRandom g(7);
    std::mt19937_64 ref(7);
    NnNormal first;
    std::normal_distribution<double> ref_first(0.0, 1.0);
    EXPECT_EQ(first.draw(g, 0.0, 1.0), ref_first(ref));
    NnNormal second;  // ignores first's spare and draws two fresh unit values
    std::normal_distribution<double> ref_second(0.0, 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(second.draw(g, 0.0, 1.0), ref_second(ref)) << i;
}

// Ranges from the smallest to ones where most products are rejected.
TEST(NnRandom, IntegersMatchLibstdcxx) {
    const std::uint64_t ranges[] = {1, 2, 3, 6, 12, 1000, (1ull << 63) + 1, ~0ull - 1, ~0ull};
    for (std::uint64_t seed : kSeeds) {
        for (std::uint64_t n : ranges) {
            SCOPED_TRACE(testing::Message() << seed << " range " << n);
            NnRandom g(seed);
            std::mt19937_64 ref(seed);
            std::uniform_int_distribution<std::uint64_t> dist(0, n - 1);
            for (int i = 0; i < 300; ++i) {
                const std::uint64_t v = g.below(n);
                ASSERT_EQ(v, dist(ref)) << i;
                ASSERT_LT(v, n);
            }
        }
    }
}

TEST(NnRandom, ShufflesMatchLibstdcxx) {
    const std::size_t sizes[] = {0, 1, 2, 3, 4, 5, 10, 17, 100, 1001};
    for (std::uint64_t seed : kSeeds) {
        for (std::size_t n : sizes) {
            SCOPED_TRACE(testing::Message() << seed << " size " << n);
            std::vector<int> ours(n), theirs(n);
            std::iota(ours.begin(), ours.end(), 0);
            std::iota(theirs.begin(), theirs.end(), 0);
            NnRandom g(seed);
            std::mt19937_64 ref(seed);
            // Two shuffles in a row also check that both consumed the same
            // number of draws.
            for (int round = 0; round < 2; ++round) {
                g.shuffle(ours.data(), ours.size());
                std::shuffle(theirs.begin(), theirs.end(), ref);
                ASSERT_EQ(ours, theirs) << round;
            }
            EXPECT_EQ(g.next(), ref());
        }
    }
}

// Short sequences by hand: 2 elements take one draw of range 2, 3 elements
// one of range 6, 4 elements one of range 2 then one of range 12.
TEST(NnRandom, ShortShufflesDrawPairsAsSpecified) {
    struct Case {
        std::size_t n;
        std::vector<std::uint64_t> ranges;
    };
    const Case cases[] = {{2, {2}}, {3, {6}}, {4, {2, 12}}, {5, {6, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<int> got(c.n), want(c.n);
        std::iota(got.begin(), got.end(), 0);
        std::iota(want.begin(), want.end(), 0);
        NnRandom g(99), h(99);
        g.shuffle(got.data(), got.size());
        std::size_t i = 1;
        for (std::uint64_t range : c.ranges) {
            const std::uint64_t v = h.below(range);
            if (range == 2) {
                std::swap(want[1], want[v]);
                i = 2;
                continue;
            }
            const std::uint64_t r = i + 1;
            ASSERT_EQ(range, r * (r + 1));
            std::swap(want[i], want[v / (r + 1)]);
            std::swap(want[i + 1], want[v % (r + 1)]);
            i += 2;
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(g.next(), h.next());
    }
}

}  // namespace
