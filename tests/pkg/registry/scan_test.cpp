// The flat-record scanners agree with the regular expressions they stand in
// for, on every small text over the characters that matter, and stay linear
// on texts of many megabytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/regex_wrapper.h"
#include "registry/scan.h"

namespace {

// Group 1 is the key and group 2 a body without braces, so only innermost objects match. Since
// [^"] also accepts a backslash, the expression can backtrack and let an escaped quote close the
// key: the text "\":{} matches with a single backslash as its key. The scanner has to reproduce
// this.
constexpr const char* kKeyedPattern = R"re("((?:\\.|[^"])*)"\s*:\s*\{([^{}]*)\})re";
constexpr const char* kBraceFreePattern = R"re(\{([^{}]*)\})re";
constexpr const char* kMemberPattern = R"re("packages"\s*:\s*\{([^{}]*)\})re";

// Equality covers the positions as well, so whatever one side cannot supply must be zero or empty
// on both sides.
struct Found {
    std::size_t begin, end;
    std::string key, body;
    bool operator==(const Found&) const = default;
};

// Collects the matches from left to right. With keyed set, group 1 is the key and group 2 the
// body; otherwise group 1 is the body and the key stays empty.
std::vector<Found> by_regex(const char* pattern, const std::string& text, bool keyed) {
    const auto re = ZevoStd::cached_regex(pattern);
    ZevoStd::RegexMatches matches(*re, text);
    std::vector<Found> found;
    while (matches.next()) {
        Found f{matches.begin(0), matches.end(0), "", ""};
        if (keyed) f.key = std::string(matches.group(1));
        f.body = std::string(matches.group(keyed ? 2 : 1));
        found.push_back(f);
    }
    return found;
}

// Makes line ends visible in failure messages, where they would otherwise break up the text.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return out;
}

// Holds the three scanners against their patterns. A failed ASSERT leaves only this function, so
// the loops that call it must ask HasFatalFailure themselves or they would run on after a
// mismatch.
void compare(const std::string& text) {
    std::vector<Found> keyed;
    for (const ZevoPkg::FlatMember& m : ZevoPkg::keyed_flat_members(text))
        keyed.push_back({m.begin, m.end, std::string(m.key), std::string(m.body)});
    ASSERT_EQ(keyed, by_regex(kKeyedPattern, text, true)) << printable(text);

    std::vector<Found> free;
    for (std::string_view body : ZevoPkg::brace_free_objects(text)) free.push_back({0, 0, "", std::string(body)});
    std::vector<Found> expected_free = by_regex(kBraceFreePattern, text, false);
    // The scanner returns bare bodies without positions, so the positions from the expression are
    // cleared before the comparison.
    for (Found& f : expected_free) f.begin = f.end = 0;
    ASSERT_EQ(free, expected_free) << printable(text);

    // The alphabets used here cannot spell the name, so it is put in front and the text only
    // decides whether a colon and a flat object follow.
    const std::string member_text = "\"packages\"" + text;
    ZevoPkg::FlatMember member;
    const std::vector<Found> first = by_regex(kMemberPattern, member_text, false);
    // The two must first agree on whether there is a member at all; its fields are read only after
    // a hit.
    ASSERT_EQ(ZevoPkg::find_flat_member(member_text, "packages", member), !first.empty()) << printable(text);
    if (!first.empty()) {
        EXPECT_EQ(member.begin, first[0].begin);
        EXPECT_EQ(std::string(member.body), first[0].body) << printable(text);
    }
}

// Every text of up to `length` characters drawn from `alphabet`.
void compare_all(const std::string& alphabet, std::size_t length) {
    // The digits count in base alphabet.size(), lowest place first, and each digit picks one
    // character of the text.
    std::vector<std::size_t> digits;
    std::string text;
    for (std::size_t n = 0; n <= length; ++n) {
        digits.assign(n, 0);
        for (;;) {
            text.clear();
            for (std::size_t d : digits) text += alphabet[d];
            compare(text);
            if (::testing::Test::HasFatalFailure()) return;
            // Adds one with carry: over six characters, {5, 0} wraps its first digit and becomes
            // {0, 1}. When every digit wraps, i reaches n and this length is done. For n = 0 that
            // happens right after the single empty text.
            std::size_t i = 0;
            while (i < n && ++digits[i] == alphabet.size()) digits[i++] = 0;
            if (i == n) break;
        }
    }
}

// Longer texts drawn from `alphabet` by a fixed sequence.
void compare_drawn(const std::string& alphabet, std::size_t count, std::size_t length) {
    // A fixed start makes each run draw the same texts, so a failure can be repeated.
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    std::string text;
    for (std::size_t c = 0; c < count; ++c) {
        text.clear();
        // A linear congruential step; unsigned overflow wraps, which serves as the modulus of 2 to
        // the 64.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a sequence repeat after short periods, so only the high ones are
        // used. With length 24 the text has 8 to 31 characters.
        const std::size_t n = 8 + (state >> 33) % length;
        for (std::size_t i = 0; i < n; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            text += alphabet[(state >> 33) % alphabet.size()];
        }
        compare(text);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Six characters up to length 7 make 335,923 texts, and seven characters up to length 6 make
// 137,257. One more unit of length multiplies the work by about the size of the alphabet.
TEST(PkgRegistryScan, AgreesWithTheRegularExpressions) {
    // Quotes, backslashes and braces around the colon decide everything.
    compare_all("\"\\:{}a", 7);
    // Line ends are not '.', blanks are \s.
    compare_all("\"\\:{}\n ", 6);
    compare_drawn("\"\\:{}a\r ", 20000, 24);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Path and content are copied into strings inside the sink, so the result does not depend on how
// long the stream keeps its buffer.
Entries streamed(const std::string& text, std::size_t piece, std::size_t retry_step) {
    Entries got;
    ZevoPkg::BundleEntryStream stream(
        [&](const ZevoPkg::BundleEntry& e) {
            got.emplace_back(std::string(e.path), std::string(e.content));
            return true;
        },
        retry_step);
    // The last piece may be shorter, as substr stops at the end. piece must not be zero, or a
    // non-empty text would be fed forever.
    for (std::size_t at = 0; at < text.size(); at += piece) stream.feed(std::string_view(text).substr(at, piece));
    stream.finish();
    return got;
}

// A bundle read in pieces, decided entry by entry as they arrive, finds
// exactly what the scan of the whole text finds, whatever the cut.
TEST(PkgRegistryScan, BundleEntriesInPiecesAgreeWithTheWholeText) {
    // Drawing whole fragments instead of single characters makes complete and almost complete
    // entries frequent.
    const std::vector<std::string> tokens = {"{\"path\":\"", "\",\"content\":\"", "\"", "\\", "}", "a", ",", "\"}"};
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string text;
    for (int c = 0; c < 20000; ++c) {
        text.clear();
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t n = 1 + (state >> 33) % 14;
        for (std::size_t i = 0; i < n; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            text += tokens[(state >> 33) % tokens.size()];
        }
        Entries whole;
        for (const ZevoPkg::BundleEntry& e : ZevoPkg::bundle_entries(text))
            whole.emplace_back(std::string(e.path), std::string(e.content));
        // Pieces of 1 cut inside every longer token; a piece of text.size() hands over everything
        // at once. The text has at least one token, so that size is not zero.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, text.size()}) {
            ASSERT_EQ(streamed(text, piece, 0), whole) << printable(text) << " in pieces of " << piece;
        }
    }
    // The real layout, with a sink that stops the stream.
    const std::string bundle = "{\n  \"files\": [\n    {\"path\":\"a\",\"content\":\"x\\\"}\"},\n"
                               "    {\"path\":\"b\",\"content\":\"\\\\\"}\n  ]\n}\n";
    // Contents stay undecoded. In the first entry the escaped quote before a brace does not end
    // the content; in the second the escaped backslash leaves the following quote free to end it.
    EXPECT_EQ(streamed(bundle, 3, 0), (Entries{{"a", "x\\\"}"}, {"b", "\\\\"}}));
    int calls = 0;
    // The sink answers false on its first call. After that feed and finish both report false, and
    // the second entry is not delivered.
    ZevoPkg::BundleEntryStream stopping([&](const ZevoPkg::BundleEntry&) { return ++calls < 1; }, 0);
    EXPECT_FALSE(stopping.feed(bundle));
    EXPECT_FALSE(stopping.finish());
    EXPECT_EQ(calls, 1);
}

TEST(PkgRegistryScan, ReadableRecords) {
    const std::string text =
        "{\"packages\": {\n  \"left-pad\": {\"owner\": \"ann\"},\n  \"a\\\"b\" : { \"owner\":\"bo\" },\n"
        "  \"nested\": {\"x\": {\"owner\": \"no\"}}\n}}";
    // The packages and nested objects contain braces and are therefore no members themselves, but
    // the x inside nested is one. Keys keep their escapes.
    const std::vector<ZevoPkg::FlatMember> members = ZevoPkg::keyed_flat_members(text);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "left-pad");
    EXPECT_EQ(members[0].body, "\"owner\": \"ann\"");
    EXPECT_EQ(members[1].key, "a\\\"b");
    EXPECT_EQ(members[2].key, "x");
    // Of the doubled braces only the inner pair counts, and the unclosed {c yields nothing.
    EXPECT_EQ(ZevoPkg::brace_free_objects("{a}{{b}}{c"), (std::vector<std::string_view>{"a", "b"}));
}

TEST(PkgRegistryScan, TenMegabyteTextsCostOnePass) {
    const std::string value(10 * 1024 * 1024, 'v');
    const std::string one = "{\"packages\":{\"big\":{\"owner\":\"" + value + "\"}}}";
    const std::vector<ZevoPkg::FlatMember> members = ZevoPkg::keyed_flat_members(one);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].key, "big");
    // The extra 10 characters are "owner":" with 9 and the closing quote.
    EXPECT_EQ(members[0].body.size(), value.size() + 10);
    EXPECT_EQ(ZevoPkg::brace_free_objects(one).size(), 1u);

    // Many quotes after backslashes in one run of text, and many members in
    // a row: each quote is looked at once, not once per start.
    const auto repeated = [](const std::string& piece, int times) {
        std::string text = "\"";
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    // Short rows of the same shape are checked against the expressions first, so the counts
    // expected for the long ones below rest on agreed behaviour.
    compare(repeated("\\\\\":{}", 41));
    compare(repeated("\\\":{}", 41));
    const std::string even = repeated("\\\\\":{}", 1000000);
    const std::vector<ZevoPkg::FlatMember> row = ZevoPkg::keyed_flat_members(even);
    // The first member takes one piece. After it, the quote of piece 2 opens a key that runs to
    // the quote of piece 3, so each further member takes two: 1 + 999,999 / 2 rounded down =
    // 500,000.
    ASSERT_EQ(row.size(), 500000u);
    EXPECT_EQ(row[0].key, "\\\\");
    EXPECT_EQ(row[1].key, ":{}\\\\");

    const std::string odd = repeated("\\\":{}", 1000000);
    const std::vector<ZevoPkg::FlatMember> widest = ZevoPkg::keyed_flat_members(odd);
    // Here each quote follows a single backslash and can be read as escaped. The greedy key runs
    // on to the last quote, so one member spans the whole text.
    ASSERT_EQ(widest.size(), 1u);
    EXPECT_EQ(widest[0].end, odd.size());

    ZevoPkg::FlatMember member;
    // The search has to pass ten megabytes of another value first. An empty object still counts as
    // found, with an empty body.
    EXPECT_TRUE(ZevoPkg::find_flat_member("{\"x\":\"" + value + "\",\"packages\":{}}", "packages", member));
    EXPECT_EQ(member.body, "");
}

}  // namespace
