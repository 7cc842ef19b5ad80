// Field sites trust a dictionary's stamp: whatever can drop an entry must
// renew it, and nothing else may, or the sites would miss for nothing.
#include <gtest/gtest.h>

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

}  // namespace
