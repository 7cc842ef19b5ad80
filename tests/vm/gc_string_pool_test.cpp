// Strings live in pooled slots: a collection must give back exactly the dead
// ones, and reusing their slots must never touch a live string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/gc.h"

namespace {

std::vector<Value>* g_roots = nullptr;

void enumerate(GCMarker& marker, void*) { marker.mark_all(*g_roots); }

std::string text_of(std::size_t i) { return "string number " + std::to_string(i) + " of the pool test"; }

TEST(StringPool, LiveStringsSurviveSlotReuseAcrossBlocks) {
    GC::shutdown();
    std::vector<Value> roots;
    g_roots = &roots;
    // More than two blocks, every third string kept.
    const std::size_t n = 3 * GCStringBlock::kSlots + 5;
    std::vector<std::size_t> kept_index;
    for (std::size_t i = 0; i < n; ++i) {
        const Value s = Value::string(text_of(i));
        if (i % 3 == 0) {
            roots.push_back(s);
            kept_index.push_back(i);
        }
    }
    const std::size_t blocks = GC::string_blocks().size();
    const GCCollectResult r = GC::run_gc(&enumerate, nullptr);
    EXPECT_EQ(r.survivors, roots.size());
    EXPECT_EQ(r.freed, n - roots.size());
    // The freed slots are reused first: as many new strings need no new block.
    for (std::size_t i = 0; i < r.freed; ++i) roots.push_back(Value::string("fresh " + std::to_string(i)));
    EXPECT_EQ(GC::string_blocks().size(), blocks);
    for (std::size_t k = 0; k < kept_index.size(); ++k) {
        ASSERT_TRUE(roots[k].is_str());
        EXPECT_EQ(roots[k].as_string()->str, text_of(kept_index[k]));
    }
    for (std::size_t i = 0; i < r.freed; ++i)
        EXPECT_EQ(roots[kept_index.size() + i].as_string()->str, "fresh " + std::to_string(i));
    // Nothing rooted: everything goes, and the heap is empty again.
    roots.clear();
    EXPECT_EQ(GC::run_gc(&enumerate, nullptr).survivors, 0u);
    g_roots = nullptr;
    GC::shutdown();
    EXPECT_TRUE(GC::string_blocks().empty());
}

}  // namespace
