// Field sites trust a dictionary's stamp: whatever can drop an entry must
// renew it, and nothing else may, or the sites would miss for nothing.
#include <gtest/gtest.h>

#include <functional>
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

// Every way a table can change, applied at random to a table and to the
// standard map keyed the same way: after each step both hold the same
// entries in the same order, in as many buckets. Keys mix number texts,
// words, long texts that own memory, and keys made to share one bucket.
TEST(DictEntries, EveryChangeKeepsTheStandardMapsOrder) {
    using Reference = std::unordered_map<std::string, double>;
    std::mt19937 random(140);
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) keys.push_back(std::to_string(i * 7));
    for (int i = 0; i < 40; ++i) keys.push_back(std::to_string(-i) + ".5");
    for (int i = 0; i < 60; ++i) keys.push_back("word" + std::to_string(i));
    for (int i = 0; i < 40; ++i) keys.push_back("a key long enough to own memory " + std::to_string(i));
    // Keys that share a bucket of the table reserved for 2000 entries.
    {
        Reference sized;
        sized.reserve(2000);
        const std::size_t buckets = sized.bucket_count();
        for (int i = 0; keys.size() < 520; ++i) {
            std::string key = "c" + std::to_string(i);
            if (std::hash<std::string>{}(key) % buckets == 5) keys.push_back(key);
        }
    }
    auto key = [&] { return keys[random() % keys.size()]; };

    DictEntries mine;
    Reference theirs;
    auto check = [&](const char* step, int at) {
        std::vector<std::pair<std::string, double>> a, b;
        for (const auto& [k, v] : mine) a.emplace_back(k, v.as_num());
        for (const auto& [k, v] : theirs) b.emplace_back(k, v);
        ASSERT_EQ(a, b) << step << " at step " << at;
        ASSERT_EQ(mine.size(), theirs.size()) << step << " at step " << at;
        ASSERT_EQ(mine.bucket_count(), theirs.bucket_count()) << step << " at step " << at;
    };
    // Another pair of tables, made the same way, for the steps that take two.
    auto others = [&](std::size_t n) {
        std::pair<DictEntries, Reference> out;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string k = key();
            out.first.insert_or_assign(k, Value::number(static_cast<double>(i)));
            out.second.insert_or_assign(k, static_cast<double>(i));
        }
        return out;
    };
    struct Step {
        const char* label;
        int weight;
        std::function<void()> apply;
    };
    double next = 0;
    const Step steps[] = {
        {"insert or assign", 30,
         [&] {
             const std::string k = key();
             mine.insert_or_assign(k, Value::number(++next));
             theirs.insert_or_assign(k, next);
         }},
        {"try emplace", 10,
         [&] {
             const std::string k = key();
             ++next;
             EXPECT_EQ(mine.try_emplace(k, Value::number(next)).second, theirs.try_emplace(k, next).second);
         }},
        {"index", 5,
         [&] {
             const std::string k = key();
             mine[k] = Value::number(++next);
             theirs[k] = next;
         }},
        {"erase a key", 20,
         [&] {
             const std::string k = key();
             EXPECT_EQ(mine.erase(k), theirs.erase(k));
         }},
        {"erase by position", 5,
         [&] {
             const std::string k = key();
             const auto at = mine.find(k);
             if (at == mine.end()) return;
             const auto after = mine.erase(at);
             const auto expected = theirs.erase(theirs.find(k));
             EXPECT_EQ(after == mine.end() ? std::string("end") : after->first,
                       expected == theirs.end() ? std::string("end") : expected->first);
         }},
        {"extract", 2,
         [&] {
             const std::string k = key();
             EXPECT_EQ(mine.extract(k).has_value(), !theirs.extract(k).empty());
         }},
        {"reserve", 1,
         [&] {
             const std::size_t n = random() % 1500;
             mine.reserve(n);
             theirs.reserve(n);
         }},
        {"rehash", 1,
         [&] {
             const std::size_t n = random() % 900;
             mine.rehash(n);
             theirs.rehash(n);
         }},
        {"clear", 1,
         [&] {
             mine.clear();
             theirs.clear();
         }},
        {"start afresh", 1,
         [&] {
             mine = DictEntries();
             theirs = Reference();
         }},
        {"copy", 1,
         [&] {
             DictEntries copy(mine);
             mine = DictEntries(copy);
             theirs = Reference(theirs);
         }},
        {"copy over", 1,
         [&] {
             auto other = others(random() % 200);
             mine = other.first;
             theirs = other.second;
         }},
        {"list over", 1,
         [&] {
             const std::string a = key(), b = key(), c = key();
             mine = {{a, Value::number(1)}, {b, Value::number(2)}, {c, Value::number(3)}};
             theirs = {{a, 1}, {b, 2}, {c, 3}};
         }},
        {"merge in", 2,
         [&] {
             auto other = others(random() % 100);
             mine.merge(other.first);
             theirs.merge(other.second);
             std::vector<std::string> left_mine, left_theirs;
             for (const auto& kv : other.first) left_mine.push_back(kv.first);
             for (const auto& kv : other.second) left_theirs.push_back(kv.first);
             EXPECT_EQ(left_mine, left_theirs);
         }},
        {"swap", 1,
         [&] {
             auto other = others(random() % 100);
             mine.swap(other.first);
             theirs.swap(other.second);
         }},
    };
    int total = 0;
    for (const Step& s : steps) total += s.weight;
    for (int at = 0; at < 20000; ++at) {
        int pick = static_cast<int>(random() % static_cast<unsigned>(total));
        const Step* step = steps;
        while (pick >= step->weight) pick -= (step++)->weight;
        step->apply();
        check(step->label, at);
        if (HasFatalFailure()) return;
    }
}

// The keys sharing one bucket form one long chain: each is found, and
// erasing from its middle, its front and its end leaves the others found.
TEST(DictEntries, ManyKeysInOneBucket) {
    DictEntries d;
    d.reserve(4000);
    const std::size_t buckets = d.bucket_count();
    std::vector<std::string> same;
    for (int i = 0; same.size() < 300; ++i) {
        std::string key = std::to_string(i);
        if (DictKeyHash{}(key) % buckets == 0) same.push_back(key);
    }
    for (std::size_t i = 0; i < same.size(); ++i) d.insert_or_assign(same[i], Value::number(static_cast<double>(i)));
    ASSERT_EQ(d.bucket_count(), buckets);
    for (const std::size_t gone : {std::size_t{150}, std::size_t{0}, same.size() - 1}) d.erase(same[gone]);
    for (std::size_t i = 0; i < same.size(); ++i) {
        const auto it = d.find(same[i]);
        const bool erased = i == 150 || i == 0 || i == same.size() - 1;
        ASSERT_EQ(it == d.end(), erased) << same[i];
        if (!erased) {
            EXPECT_EQ(it->second.as_num(), static_cast<double>(i));
        }
    }
    EXPECT_EQ(d.size(), same.size() - 3);
}

// A value stays where it is while its entry lives, through growth and
// through other entries erased and their room used again; marking sees
// every value once, and an erased entry's room holds nothing.
TEST(DictEntries, EntriesStayPutAndMarkingSeesEachValue) {
    DictEntries d;
    d.insert_or_assign("kept", Value::number(-1));
    Value* kept = &d.find("kept")->second;
    for (int i = 0; i < 5000; ++i) d.insert_or_assign(std::to_string(i), Value::number(i));
    for (int i = 0; i < 5000; i += 2) d.erase(std::to_string(i));
    for (int i = 0; i < 3000; ++i) d.insert_or_assign("again" + std::to_string(i), Value::number(i));
    EXPECT_EQ(&d.find("kept")->second, kept);
    EXPECT_EQ(kept->as_num(), -1);
    double numbers = 0, sum = 0;
    std::size_t nils = 0;
    d.for_each_value([&](Value v) {
        if (v.is_nil()) {
            ++nils;
        } else {
            ++numbers;
            sum += v.as_num();
        }
    });
    double expected = -1;
    for (int i = 1; i < 5000; i += 2) expected += i;
    for (int i = 0; i < 3000; ++i) expected += i;
    EXPECT_EQ(numbers, static_cast<double>(d.size()));
    EXPECT_EQ(sum, expected);
    // 2500 erased, 3000 put back: the erased rooms were all used again.
    EXPECT_EQ(nils, 0u);
}

// A position taken before the table grew (a walk whose body adds keys)
// goes on from its entry in the grown table's order, as the map's node
// does, and reaches the end.
TEST(DictEntries, APositionTakenBeforeGrowthGoesOn) {
    DictEntries mine;
    std::unordered_map<std::string, double> theirs;
    for (int i = 0; i < 10; ++i) {
        mine.insert_or_assign(std::to_string(i), Value::number(i));
        theirs.insert_or_assign(std::to_string(i), i);
    }
    auto a = mine.begin();
    auto b = theirs.begin();
    ++a;
    ++b;
    const std::size_t buckets = mine.bucket_count();
    for (int i = 10; i < 2000; ++i) {
        mine.insert_or_assign(std::to_string(i), Value::number(i));
        theirs.insert_or_assign(std::to_string(i), i);
    }
    ASSERT_NE(mine.bucket_count(), buckets);
    std::vector<std::string> rest_mine, rest_theirs;
    for (; a != mine.end(); ++a) rest_mine.push_back(a->first);
    for (; b != theirs.end(); ++b) rest_theirs.push_back(b->first);
    EXPECT_EQ(rest_mine, rest_theirs);
}

// Keys erased and put back at one size, the table never growing: runs end
// and begin again over and over. The order stays the map's, and a position
// held all the while (its entry kept) goes on through the rest of the
// map's list, as the map's does.
TEST(DictEntries, ChurnAtOneSizeKeepsTheOrder) {
    DictEntries mine;
    std::unordered_map<std::string, double> theirs;
    mine.reserve(400);
    theirs.reserve(400);
    const std::size_t buckets = mine.bucket_count();
    for (int i = 0; i < 200; ++i) {
        mine.insert_or_assign(std::to_string(i), Value::number(i));
        theirs.insert_or_assign(std::to_string(i), i);
    }
    const std::string held = "7";
    auto a = mine.find(held);
    auto b = theirs.find(held);
    std::mt19937 random(12);
    for (int step = 0; step < 20000; ++step) {
        const std::string gone = std::to_string(random() % 400);
        const std::string back = std::to_string(random() % 400);
        if (gone != held) {
            mine.erase(gone);
            theirs.erase(gone);
        }
        mine.insert_or_assign(back, Value::number(step));
        theirs.insert_or_assign(back, step);
        if (step % 500 == 0) {
            std::vector<std::string> x, y;
            for (const auto& kv : mine) x.push_back(kv.first);
            for (const auto& kv : theirs) y.push_back(kv.first);
            ASSERT_EQ(x, y) << "step " << step;
        }
    }
    ASSERT_EQ(mine.bucket_count(), buckets);
    ASSERT_EQ(theirs.bucket_count(), buckets);
    std::vector<std::string> rest_mine, rest_theirs;
    for (; a != mine.end(); ++a) rest_mine.push_back(a->first);
    for (; b != theirs.end(); ++b) rest_theirs.push_back(b->first);
    EXPECT_EQ(rest_mine, rest_theirs);
}

}  // namespace
