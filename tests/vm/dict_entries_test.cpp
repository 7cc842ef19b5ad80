// Field sites trust a dictionary's stamp: whatever can drop an entry must
// renew it, and nothing else may, or the sites would miss for nothing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/dict_entries.h"

namespace {

TEST(DictEntries, StampRenewsWheneverAnEntryCanGo) {
    DictEntries d{{"a", Value::number(1)}, {"b", Value::number(2)}};
    DictEntries other{{"c", Value::number(3)}};
    struct Step {
        const char* label;
        void (*apply)(DictEntries&, DictEntries&);
        bool renews;
    };
    const Step steps[] = {
        {"insert", [](DictEntries& e, DictEntries&) { e.insert_or_assign("z", Value::nil()); }, false},
        {"assign a value", [](DictEntries& e, DictEntries&) { e["a"] = Value::number(5); }, false},
        {"grow the table", [](DictEntries& e, DictEntries&) { e.reserve(1000); }, false},
        {"erase by key", [](DictEntries& e, DictEntries&) { e.erase("z"); }, true},
        {"erase a missing key", [](DictEntries& e, DictEntries&) { e.erase("none"); }, true},
        {"erase by position", [](DictEntries& e, DictEntries&) { e.erase(e.begin()); }, true},
        {"extract", [](DictEntries& e, DictEntries&) { e.extract("b"); }, true},
        {"copy over", [](DictEntries& e, DictEntries& o) { e = o; }, true},
        {"list over", [](DictEntries& e, DictEntries&) { e = {{"q", Value::nil()}}; }, true},
        {"swap", [](DictEntries& e, DictEntries& o) { e.swap(o); }, true},
        {"clear", [](DictEntries& e, DictEntries&) { e.clear(); }, true},
    };
    for (const Step& step : steps) {
        const std::uint64_t before = d.stamp();
        step.apply(d, other);
        EXPECT_EQ(d.stamp() != before, step.renews) << step.label;
    }
}

TEST(DictEntries, EveryMapHasItsOwnStampAndMovedFromMapsRenew) {
    DictEntries a{{"k", Value::number(1)}};
    DictEntries b(a);
    EXPECT_NE(a.stamp(), b.stamp());
    const std::uint64_t a_stamp = a.stamp();
    DictEntries c(std::move(a));
    EXPECT_NE(a.stamp(), a_stamp);
    EXPECT_NE(c.stamp(), a_stamp);
    const std::uint64_t b_stamp = b.stamp();
    DictEntries d{{"x", Value::nil()}};
    d.merge(b);
    EXPECT_NE(b.stamp(), b_stamp);
    EXPECT_EQ(d.count("k"), 1u);
}

// The order entries come out in follows the hash: the dictionary's own
// hash must give the standard string hash's values, at every length and
// over every byte (NULs and high bytes included).
TEST(DictEntries, KeyHashIsTheStandardStringHash) {
    std::mt19937 random(110);
    for (std::size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 50; ++round) {
            std::string key(length, '\0');
            for (char& c : key) c = static_cast<char>(random());
            EXPECT_EQ(DictKeyHash{}(key), std::hash<std::string>{}(key)) << "length " << length;
        }
    }
}

TEST(DictEntries, KeyEqualityComparesEveryByte) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string key(length, '\0');
        for (char& c : key) c = static_cast<char>(random());
        EXPECT_TRUE(DictKeyEqual{}(key, std::string(key))) << "length " << length;
        EXPECT_FALSE(DictKeyEqual{}(key, key + 'x')) << "length " << length;
        // A difference at any single position is seen.
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = key;
            other[at] = static_cast<char>(other[at] ^ 0x40);
            EXPECT_FALSE(DictKeyEqual{}(key, other)) << "length " << length << " at " << at;
        }
    }
}

// Inserts, overwrites and erases in a dictionary and in a map keyed the
// standard way: both walk their entries in the same order at every step.
TEST(DictEntries, EntriesComeOutInTheStandardMapsOrder) {
    DictEntries entries;
    std::unordered_map<std::string, double> reference;
    std::mt19937 random(3);
    auto same_order = [&] {
        std::vector<std::string> mine, theirs;
        for (const auto& kv : entries) mine.push_back(kv.first);
        for (const auto& kv : reference) theirs.push_back(kv.first);
        return mine == theirs;
    };
    for (int step = 0; step < 3000; ++step) {
        std::string key = "k" + std::to_string(random() % 700);
        if (step % 3 == 2) {
            entries.erase(key);
            reference.erase(key);
        } else {
            entries.insert_or_assign(key, Value::number(step));
            reference.insert_or_assign(key, step);
        }
        if (step % 100 == 0) {
            ASSERT_TRUE(same_order()) << "step " << step;
        }
    }
    EXPECT_TRUE(same_order());
    EXPECT_EQ(entries.size(), reference.size());
    EXPECT_EQ(entries.find(std::string_view("k1")) != entries.end(), reference.count("k1") == 1);
}

}  // namespace
