// Versions compared part by part, constraints, and the pieces the version
// command bumps with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/versions.h"

namespace {

using namespace ZevoPkg;

TEST(PkgVersions, Parts) {
    // Dots, hyphens and underscores all separate parts. Empty pieces are kept, so a trailing dot
    // adds an empty last part and "" still gives one part.
    EXPECT_EQ(version_parts("1.2-rc_3"), (std::vector<std::string>{"1", "2", "rc", "3"}));
    EXPECT_EQ(version_parts("1..2."), (std::vector<std::string>{"1", "", "2", ""}));
    EXPECT_EQ(version_parts(""), std::vector<std::string>{""});
    EXPECT_TRUE(version_part_is_number("007"));
    EXPECT_FALSE(version_part_is_number(""));
    EXPECT_FALSE(version_part_is_number(" 1"));
    const std::vector<std::string> parts = {"2147483647", "2147483648", "x", "", "-1"};
    EXPECT_EQ(version_number_part(parts, 0), 2147483647);
    // Only index 0 holds a usable number. One past the 32-bit maximum, text, an empty part, a
    // signed number and index 5, beyond the end, all read as 0.
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(version_number_part(parts, i), 0) << i;
    EXPECT_EQ(dotted_version(1, 4, 0), "1.4.0");
    EXPECT_EQ(dotted_version(-1, 0, 2), "-1.0.2");
}

TEST(PkgVersions, Compare) {
    // order is the expected sign for a against b. Missing parts count as 0, so "1.0" equals
    // "1.0.0", and parts that are not both numbers compare as text without regard to case: "rc10"
    // sorts before "rc2", and "beta" after the implied 0.
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {
        {"1.0", "1.0.0", 0},
        {"1.0", "1-0_0", 0},
        {"01.2", "1.2", 0},
        {"1.10", "1.9", 1},
        {"1.0.0-beta", "1.0.0", 1},
        {"1.0.0-Beta", "1.0.0-beta", 0},
        {"1.0.0-rc10", "1.0.0-rc2", -1},
        {"v1.2", "1.2", 1},
        {"1..2", "1.0.2", -1},
        {"99999999999999999999", "1", -1},
        {"9223372036854775807", "9223372036854775806", 1},
        {"1.\xC3\xA9", "1.z", 1},
        {"", "0", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, so no pair can rank both ways; equal versions
        // stay at 0.
        EXPECT_EQ(compare_versions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(PkgVersions, RangeSpecs) {
    // An operator, a star or a space between two versions makes a range. Whitespace around a
    // single version does not.
    for (const char* range : {"^1.2", ">=1.0", "*", "1.0 2.0", "=1.0", "~1", "1.0 - 2.0", "<2"})
        EXPECT_TRUE(is_version_range_spec(range)) << range;
    for (const char* plain : {"1.2.3", " 1.0 ", "latest", "", "1.0\t"}) EXPECT_FALSE(is_version_range_spec(plain)) << plain;
}

TEST(PkgVersions, Constraints) {
    // Conditions are separated by whitespace and must all hold. A caret keeps the first non-zero
    // part: "^1.2.3" runs from 1.2.3 up to but not including 2.0.0, "^0.2.3" stops at 0.3.0 and
    // "^0.0.3" at 0.0.4. A tilde keeps the first two parts, or the only one, so "~1" stops at
    // 2.0.0. "~1." counts as two parts because of its empty one and stops at 1.1.
    struct Case {
        const char* constraint;
        std::vector<const char*> accepted, refused;
    } cases[] = {
        {"", {"", "1.0", "anything"}, {}},
        {" * ", {"", "0.0.1"}, {}},
        {"latest", {""}, {}},
        {"LATEST", {"latest", "LATEST"}, {"1.0"}},
        {"1.0", {"1.0.0", "1"}, {"1.0.1"}},
        {"=1.0", {"1.0.0"}, {"1.1"}},
        {"==1.0", {"1.0.0"}, {"0.9"}},
        {">=1.0 <2.0", {"1.0", "1.5", "1.99"}, {"0.9", "2.0", "2.0.0"}},
        {">1.0", {"1.0.1"}, {"1.0", "0.1"}},
        {"<=1.0", {"1.0", "0.1"}, {"1.0.1"}},
        // Two conditions: ">=" with an empty operand, then exactly 1.0.
        {">= 1.0", {"1.0"}, {"1.1"}},
        {"!=1.0", {}, {"1.0", "2.0", "0.9"}},
        {"^1.2.3", {"1.2.3", "1.9.9"}, {"1.2.2", "2.0.0"}},
        {"^1.2", {"1.2.0", "1.99"}, {"1.1.9", "2.0"}},
        {"^0.2.3", {"0.2.3", "0.2.99"}, {"0.3.0", "0.2.2"}},
        {"^0.0.3", {"0.0.3"}, {"0.0.4", "0.0.2"}},
        {"^0", {"0", "0.0.0"}, {"0.0.1"}},
        {"^1.0.0-beta", {"1.0.0-gamma", "1.5"}, {"1.0.0"}},
        {"^1.x", {"1.y"}, {"1.5", "2.0.0"}},
        {"~1.2.3", {"1.2.3", "1.2.9"}, {"1.3.0"}},
        {"~1", {"1", "1.99"}, {"2.0.0", "0.9"}},
        {"~1.", {"1.0.9"}, {"1.1.0"}},
        {"* ^1.0", {"1.0", "1.9"}, {"2.0", "0.9"}},
        {"^ 1.0", {}, {"1.0", "0.0.0", "5.0"}},
        // The bound past the 32-bit maximum is still exact.
        {"^2147483647", {"2147483647.5"}, {"2147483648", "2147483646"}},
    };
    for (const Case& c : cases) {
        for (const char* v : c.accepted) EXPECT_TRUE(version_satisfies_constraint(v, c.constraint)) << c.constraint << " / " << v;
        for (const char* v : c.refused) EXPECT_FALSE(version_satisfies_constraint(v, c.constraint)) << c.constraint << " / " << v;
    }
}

}  // namespace
