// Arrays, dictionaries, closures, upvalues and instances live in pooled
// slots like strings (see gc_string_pool_test.cpp): a collection gives back
// exactly the dead ones, their slots are reused in address order before
// any new block, and reuse never touches a live object of any kind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vm/gc.h"

namespace {

std::vector<Value>* g_roots = nullptr;

void enumerate(GCMarker& marker, void*) { marker.mark_all(*g_roots); }

std::string text_of(std::size_t i) { return "value " + std::to_string(i) + " of the pool test"; }

struct PoolCase {
    const char* kind;
    std::function<Value(std::size_t)> make;
    // Whether v still holds what make(i) put into it.
    std::function<bool(Value, std::size_t)> holds;
    std::function<std::size_t()> blocks;
};

template <class T>
std::size_t blocks_of() {
    return GC::pool<T>().blocks.size();
}

const std::vector<PoolCase>& cases() {
    static const std::vector<PoolCase> table = {
        {"array",
         [](std::size_t i) {
             GCArray* a = GC::allocate<GCArray>();
             a->elements.assign(3, Value::number(static_cast<double>(i)));
             return Value::object(a);
         },
         [](Value v, std::size_t i) {
             return v.is_arr() && v.as_array()->elements.size() == 3 &&
                    v.as_array()->elements[2].as_num() == static_cast<double>(i);
         },
         blocks_of<GCArray>},
        {"dictionary",
         [](std::size_t i) {
             GCDict* d = GC::allocate<GCDict>();
             d->entries[text_of(i)] = Value::number(static_cast<double>(i));
             return Value::object(d);
         },
         [](Value v, std::size_t i) {
             return v.is_dict() && v.dict_get(text_of(i)).is_num() &&
                    v.dict_get(text_of(i)).as_num() == static_cast<double>(i);
         },
         blocks_of<GCDict>},
        {"closure",
         [](std::size_t i) {
             GCClosure* c = GC::allocate<GCClosure>(text_of(i));
             c->func_index = static_cast<std::int32_t>(i);
             return Value::object(c);
         },
         [](Value v, std::size_t i) {
             return v.is_closure() && v.as_closure()->name == text_of(i) &&
                    v.as_closure()->func_index == static_cast<std::int32_t>(i);
         },
         blocks_of<GCClosure>},
        {"upvalue",
         [](std::size_t i) {
             GCUpvalue* u = GC::allocate<GCUpvalue>();
             u->closed = Value::number(static_cast<double>(i));
             return Value::object(u);
         },
         [](Value v, std::size_t i) {
             return v.is_upvalue() && !v.as_upvalue()->location &&
                    v.as_upvalue()->closed.as_num() == static_cast<double>(i);
         },
         blocks_of<GCUpvalue>},
        {"instance",
         [](std::size_t i) {
             GCInstance* inst = GC::allocate<GCInstance>(text_of(i));
             inst->fields.resize(6, Value::number(static_cast<double>(i)));  // past the inline room
             return Value::object(inst);
         },
         [](Value v, std::size_t i) {
             return v.is_instance() && v.as_instance()->type_name() == text_of(i) &&
                    v.as_instance()->fields.size == 6 &&
                    v.as_instance()->fields[5].as_num() == static_cast<double>(i);
         },
         blocks_of<GCInstance>},
    };
    return table;
}

TEST(ObjectPools, LiveObjectsSurviveSlotReuseAcrossBlocks) {
    for (const PoolCase& c : cases()) {
        SCOPED_TRACE(c.kind);
        GC::shutdown();
        std::vector<Value> roots;
        g_roots = &roots;
        // More than two blocks, every third object kept.
        const std::size_t n = 2 * GCPoolBlock<GCArray>::kSlots + 7;
        std::vector<std::size_t> kept_index;
        for (std::size_t i = 0; i < n; ++i) {
            const Value v = c.make(i);
            if (i % 3 == 0) {
                roots.push_back(v);
                kept_index.push_back(i);
            }
        }
        const std::size_t blocks = c.blocks();
        EXPECT_EQ(blocks, 3u);
        const GCCollectResult r = GC::run_gc(&enumerate, nullptr);
        EXPECT_EQ(r.survivors, roots.size());
        EXPECT_EQ(r.freed, n - roots.size());
        // The freed slots come back first: as many new objects need no
        // block. They come in address order, upwards through the blocks.
        std::size_t downward_steps = 0;
        for (std::size_t i = 0; i < r.freed; ++i) {
            roots.push_back(c.make(n + i));
            if (i > 0 && roots.back().as_obj() < roots[roots.size() - 2].as_obj()) ++downward_steps;
        }
        EXPECT_EQ(c.blocks(), blocks);
        EXPECT_EQ(downward_steps, 0u);
        for (std::size_t k = 0; k < kept_index.size(); ++k) ASSERT_TRUE(c.holds(roots[k], kept_index[k])) << k;
        for (std::size_t i = 0; i < r.freed; ++i) ASSERT_TRUE(c.holds(roots[kept_index.size() + i], n + i)) << i;
        // Nothing rooted: everything goes, and shutdown returns every block.
        roots.clear();
        EXPECT_EQ(GC::run_gc(&enumerate, nullptr).survivors, 0u);
        g_roots = nullptr;
        GC::shutdown();
        EXPECT_EQ(c.blocks(), 0u);
    }
}

}  // namespace
