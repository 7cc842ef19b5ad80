/*
 * Exercises the mark-and-sweep collector by building small object graphs, choosing what is rooted
 * and comparing the result of `run_gc` with the objects that ought to remain. Roots reach the
 * collector by two routes: an enumerator callback with a context pointer, and `GCNativeRoot`
 * guards that enter a pointer in a registry for the length of a scope. The heap, that registry and
 * the tensor byte counter are process-wide, so the fixture shuts the heap down around each test.
 * Other tests fix the numbers behind scheduling, the slot order of the instance pool and the
 * release of external tensor bytes.
 */
#include "vm/gc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"

namespace {

// Stands in for the VM: the values it enumerates are its roots.
struct FakeRoots {
    std::vector<Value> globals;
    std::vector<GCClosure*> frame_closures;
    // Static because `run_gc` takes a function and an untyped context instead of an object. The
    // cast holds only if the context passed along with it is a FakeRoots, which `collect` sees to.
    static void enumerate(GCMarker& marker, void* context) {
        auto* self = static_cast<FakeRoots*>(context);
        marker.mark_all(self->globals);
        for (GCClosure* c : self->frame_closures) marker.mark(c);
    }
};

// Every test starts and ends with an empty heap.
class HeapTest : public ::testing::Test {
protected:
    // Clearing here as well as in TearDown matters because tests outside this fixture may allocate
    // on the same heap, and their leftovers would upset the exact counts checked below.
    void SetUp() override { GC::shutdown(); }
    void TearDown() override { GC::shutdown(); }

    // Compares addresses and never dereferences `obj`, so it may be asked about an object that has
    // already been freed. Ask before allocating again, since a new object could take over the old
    // address.
    static bool listed(const GCObject* obj) {
        const auto objects = GC::live_objects();
        return std::find(objects.begin(), objects.end(), obj) != objects.end();
    }
    // Without roots the enumerator is null too, so the registered `GCNativeRoot` guards are all
    // that can keep an object alive.
    static GCCollectResult collect(FakeRoots* roots = nullptr) {
        return GC::run_gc(roots ? &FakeRoots::enumerate : nullptr, roots);
    }
    static bool no_marks_set() {
        for (GCObject* obj : GC::live_objects())
            if (GC::is_marked(obj)) return false;
        return true;
    }
};

TEST_F(HeapTest, AllocationForms) {
    std::string text = "hello";
    GCString* s = GC::allocate<GCString>(text);
    // Changing the source afterwards shows that the object holds its own copy of the text.
    text[0] = 'j';
    EXPECT_EQ(s->str, "hello");
    EXPECT_EQ(s->kind, 0);

    GCArray* a = GC::allocate<GCArray>();
    GCDict* d = GC::allocate<GCDict>();
    GCClosure* c = GC::allocate<GCClosure>(std::string("fn"));
    GCUpvalue* u = GC::allocate<GCUpvalue>();
    GCInstance* i = GC::allocate<GCInstance>(std::string("Point"));
    GCTensor* t = GC::allocate<GCTensor>();
    EXPECT_EQ(a->kind, 1);
    EXPECT_TRUE(a->elements.empty());
    EXPECT_EQ(d->kind, 2);
    EXPECT_EQ(c->kind, 3);
    EXPECT_EQ(c->name, "fn");
    EXPECT_EQ(c->func_index, -1);
    EXPECT_TRUE(c->upvalues.empty());
    EXPECT_EQ(u->kind, 4);
    EXPECT_EQ(u->location, nullptr);
    EXPECT_TRUE(u->closed.is_nil());
    EXPECT_EQ(i->kind, 5);
    // A named instance points at the name it owns, whereas one made without a name has a null
    // `name_ptr` and `type_name` must still answer with an empty string, as checked at the end.
    EXPECT_EQ(i->name_ptr, i->own_name.get());
    EXPECT_EQ(i->type_name(), "Point");
    EXPECT_EQ(i->fields.size, 0u);
    // Four fields fit inside the instance itself. Later tests resize to 6 and 9 to force the
    // separate buffer.
    EXPECT_EQ(i->fields.capacity, 4u);
    EXPECT_TRUE(i->fields.is_inline());
    EXPECT_EQ(i->class_info, nullptr);
    EXPECT_EQ(t->kind, 6);

    // Every object is live, kind by kind; every object starts unmarked.
    const std::vector<GCObject*> expected = {s, a, d, c, u, i, t};
    EXPECT_EQ(GC::live_objects(), expected);
    EXPECT_EQ(GC::get_objects(), std::vector<GCObject*>{t});  // the kinds without a pool
    EXPECT_EQ(GC::object_count(), 7u);
    EXPECT_TRUE(no_marks_set());

    GCInstance* bare = GC::allocate<GCInstance>();
    EXPECT_EQ(bare->name_ptr, nullptr);
    EXPECT_EQ(bare->type_name(), "");
}

// Each case stores a target string inside a holder of one kind; while the
// holder is rooted the target survives, once it is not both are freed.
TEST_F(HeapTest, ReachabilityThroughEveryKind) {
    struct Case {
        const char* what;
        // Returns the outermost object, the one that gets rooted; everything else in the case must
        // be reachable from it.
        std::function<GCObject*(Value target)> make_holder;
    };
    const Case cases[] = {
        {"array element",
         [](Value t) {
             GCArray* a = GC::allocate<GCArray>();
             // The number sits beside the target so that marking has to pass over a value that is
             // no object.
             a->elements = {Value::number(1), t};
             return a;
         }},
        {"dict value",
         [](Value t) {
             GCDict* d = GC::allocate<GCDict>();
             d->entries["k"] = t;
             return d;
         }},
        {"instance field beyond inline room",
         [](Value t) {
             GCInstance* i = GC::allocate<GCInstance>(std::string("C"));
             // Six fields exceed the inline capacity of four, so index 5 is found only if marking
             // follows the buffer in use and the full size.
             i->fields.resize(6, Value::nil());
             i->fields[5] = t;
             return i;
         }},
        {"closed upvalue of a closure",
         [](Value t) {
             GCUpvalue* u = GC::allocate<GCUpvalue>();
             u->closed = t;
             GCClosure* c = GC::allocate<GCClosure>(std::string("f"));
             // The null entry comes first, so marking must step over an empty upvalue slot and
             // still reach the next one.
             c->upvalues = {nullptr, u};
             return c;
         }},
        {"nested containers",
         [](Value t) {
             GCArray* outer = GC::allocate<GCArray>();
             GCDict* mid = GC::allocate<GCDict>();
             mid->entries["x"] = t;
             outer->elements.push_back(Value::object(mid));
             return outer;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This allocates a string that only a C++ local refers to, and locals are not roots. It
        // lasts until the guard below because nothing collects in between.
        Value target("payload");
        GCObject* holder = c.make_holder(target);
        // Counted per case, as the cases differ: the array case has 2 objects, the closure and
        // nested cases have 3. Each case ends with an empty heap, so nothing carries over.
        const std::size_t total = GC::object_count();
        {
            GCNativeRoot guard(holder);
            GCCollectResult r = collect();
            EXPECT_EQ(r.survivors, total);
            EXPECT_EQ(r.freed, 0u);
            EXPECT_TRUE(listed(target.as_obj()));
            EXPECT_TRUE(no_marks_set());
        }
        // The guard is gone by now, so this collection depends on the enumerator alone and proves
        // the second route to the same holder.
        FakeRoots roots;
        roots.globals = {Value::object(holder)};
        EXPECT_EQ(collect(&roots).survivors, total);
        GCCollectResult r = collect();
        EXPECT_EQ(r.survivors, 0u);
        EXPECT_EQ(r.freed, total);
        EXPECT_TRUE(GC::live_objects().empty());
        EXPECT_EQ(GC::object_count(), 0u);
    }
}

TEST_F(HeapTest, NativeRootGuards) {
    GCString* s = GC::allocate<GCString>(std::string("kept"));
    {
        // The registry keeps one entry per guard, not per object. If the inner guard removed every
        // entry for `s`, the outer one would stop protecting it.
        GCNativeRoot first(s);
        {
            GCNativeRoot second(s);
            EXPECT_EQ(std::count(gc_native_roots_registry().begin(), gc_native_roots_registry().end(), s), 2);
        }
        // One guard gone: one entry gone, the other still roots the object.
        EXPECT_EQ(gc_native_roots_registry().size(), 1u);
        collect();
        EXPECT_TRUE(listed(s));
    }
    EXPECT_TRUE(gc_native_roots_registry().empty());
    collect();
    EXPECT_FALSE(listed(s));

    // Null pointers and non-object values register nothing.
    GCNativeRoot null_guard(static_cast<GCObject*>(nullptr));
    // Both empty guards stay in scope to the end of the test, so the collections below also run
    // with them alive.
    GCNativeRoot number_guard(Value::number(4));
    EXPECT_TRUE(gc_native_roots_registry().empty());
    Value v("via value");
    {
        GCNativeRoot value_guard(v);
        collect();
        EXPECT_TRUE(listed(v.as_obj()));
    }
    collect();
    EXPECT_TRUE(GC::live_objects().empty());
}

TEST_F(HeapTest, SurvivorsKeepAllocationOrder) {
    FakeRoots roots;
    std::vector<GCObject*> kept;
    for (int i = 0; i < 50; ++i) {
        GCString* s = GC::allocate<GCString>(std::to_string(i));
        // Multiples of 3 from 0 to 48 are kept, which makes 17 survivors and 33 freed. Dead
        // objects lie between the live ones, so the sweep has to close gaps without reordering.
        if (i % 3 == 0) {
            kept.push_back(s);
            roots.globals.push_back(Value::object(s));
        }
    }
    GCCollectResult r = collect(&roots);
    EXPECT_EQ(GC::live_objects(), kept);
    EXPECT_EQ(r.survivors, kept.size());
    EXPECT_EQ(r.freed, 50 - kept.size());
    EXPECT_EQ(GC::object_count(), kept.size());
    EXPECT_TRUE(no_marks_set());
}

TEST_F(HeapTest, ThresholdRule) {
    struct Case {
        std::size_t survivors;
        uint64_t threshold;
    };
    // The rule is twice the survivors, but at least 1024: 512 gives exactly 1024, 513 gives 1026
    // and 5000 gives 10000.
    const Case cases[] = {{0, 1024}, {300, 1024}, {511, 1024}, {512, 1024}, {513, 1026}, {5000, 10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.survivors);
        EXPECT_EQ(GC::next_threshold(c.survivors), c.threshold);
        GC::shutdown();
        // With zero survivors the holder is left unrooted and goes with the garbage. Otherwise it
        // is filled with one string fewer than the count wanted, because it counts itself.
        GCArray* holder = GC::allocate<GCArray>();
        // The holder itself counts as a survivor.
        for (std::size_t i = 0; c.survivors && i + 1 < c.survivors; ++i)
            holder->elements.push_back(Value::object(GC::allocate<GCString>(std::string("s"))));
        for (int i = 0; i < 10; ++i) GC::allocate<GCString>(std::string("garbage"));
        FakeRoots roots;
        if (c.survivors) roots.globals = {Value::object(holder)};
        GCCollectResult r = collect(&roots);
        EXPECT_EQ(r.survivors, c.survivors);
        // The walk covers one value fewer than there are survivors, which is below twice their
        // number, so the length of the walk does not affect the threshold here.
        EXPECT_EQ(r.next_threshold, c.threshold);
    }
}

// The walk counts: a few survivors holding many values wait, before the
// next collection, for about as many objects as that walk was long.
TEST_F(HeapTest, ThresholdGrowsWithTheValuesWalked) {
    // The second argument is the number of values walked, and the largest of 1024, twice the
    // survivors and that number wins: 600 with 700 gives 1200, 600 with 1500 gives 1500.
    EXPECT_EQ(GC::next_threshold(5000, 0), 10000u);
    EXPECT_EQ(GC::next_threshold(3, 100), 1024u);
    EXPECT_EQ(GC::next_threshold(3, 800000), 800000u);
    EXPECT_EQ(GC::next_threshold(600, 700), 1200u);
    EXPECT_EQ(GC::next_threshold(600, 1500), 1500u);

    GCDict* table = GC::allocate<GCDict>();
    for (int i = 0; i < 3000; ++i) table->entries["k" + std::to_string(i)] = Value::number(i);
    GCArray* list = GC::allocate<GCArray>();
    // All 2000 elements refer to the same dictionary. Each reference counts as a value walked, yet
    // the dictionary is marked and its entries are walked once.
    list->elements.assign(2000, Value::object(table));
    GCInstance* holder = GC::allocate<GCInstance>(std::string("Holder"));
    holder->fields.resize(2, Value::object(list));
    for (int i = 0; i < 10; ++i) GC::allocate<GCString>(std::string("garbage"));
    FakeRoots roots;
    roots.globals = {Value::object(holder)};
    GCCollectResult r = collect(&roots);
    EXPECT_EQ(r.survivors, 3u);
    // Dictionary values, list elements and instance fields add up to 5002; the root value itself
    // is not counted. Twice 3 survivors is only 6, so the walk decides the threshold.
    EXPECT_EQ(r.scanned, 3000u + 2000u + 2u);
    EXPECT_EQ(r.next_threshold, 5002u);
}

TEST_F(HeapTest, CyclesAreFreedWhenUnreachable) {
    GCArray* a = GC::allocate<GCArray>();
    GCArray* b = GC::allocate<GCArray>();
    a->elements.push_back(Value::object(b));
    b->elements.push_back(Value::object(a));
    GCDict* d = GC::allocate<GCDict>();
    d->entries["me"] = Value::object(d);
    {
        // Rooting `a` keeps `b` through the cycle. The dictionary refers only to itself and is
        // freed in this first collection, which is why the next one frees 2 objects and not 3.
        GCNativeRoot guard(a);
        EXPECT_EQ(collect().survivors, 2u);
    }
    GCCollectResult r = collect();
    EXPECT_EQ(r.freed, 2u);
    EXPECT_TRUE(GC::live_objects().empty());
}

// Marking uses an explicit stack: a million nested arrays survive.
TEST_F(HeapTest, DeepChainSurvivesCollection) {
    // Deep enough that one native call per nested array would overflow an ordinary thread stack.
    constexpr std::size_t kDepth = 1000000;
    GCArray* outer = GC::allocate<GCArray>();
    GCArray* cur = outer;
    for (std::size_t i = 1; i < kDepth; ++i) {
        GCArray* next = GC::allocate<GCArray>();
        cur->elements.push_back(Value::object(next));
        cur = next;
    }
    cur->elements.push_back(Value::object(outer));  // and close it into a cycle
    {
        GCNativeRoot guard(outer);
        EXPECT_EQ(collect().survivors, kDepth);
        // Marking by hand through the virtual entry point is iterative too.
        outer->mark();
        EXPECT_TRUE(GC::is_marked(outer));
        // `run_gc` leaves no marks behind, but marks set by hand stay until they are cleared, and
        // the collection at the end must start from an unmarked heap to free everything.
        GC::clear_marks();
        // Printing must also come to an end on a structure that is both very deep and cyclic.
        EXPECT_FALSE(Value::object(outer).to_str().empty());
    }
    EXPECT_EQ(collect().freed, kDepth);
}

TEST_F(HeapTest, OpenAndClosedUpvalues) {
    // Plays the part of the VM's registers. The upvalue points into this buffer, so the vector
    // must not be resized while the upvalue is open.
    std::vector<Value> stack(4);
    GCUpvalue* up = GC::allocate<GCUpvalue>(&stack[1]);
    GCClosure* fn = GC::allocate<GCClosure>(std::string("inner"));
    fn->upvalues.push_back(up);
    Value old_value("old");
    stack[1] = old_value;
    // The string now has no reference except the C++ local, and the open upvalue sees the number 0
    // through its pointer.
    stack[1] = Value::number(0);  // register overwritten

    FakeRoots roots;
    roots.globals = {Value::object(fn)};
    collect(&roots);
    // An open upvalue keeps nothing alive by itself.
    EXPECT_FALSE(listed(old_value.as_obj()));
    EXPECT_TRUE(listed(up));

    Value captured("captured");
    up->closed = captured;
    // With a null `location` the value lives in `closed`, so the string is reached from the
    // closure through the upvalue.
    up->location = nullptr;  // closed
    collect(&roots);
    EXPECT_TRUE(listed(captured.as_obj()));
    roots.globals.clear();
    collect(&roots);
    EXPECT_TRUE(GC::live_objects().empty());
}

// The root-set hook lets the VM keep the closure of a running frame alive
// after its last other reference is gone.
TEST_F(HeapTest, ActiveFrameClosuresAreRoots) {
    GCClosure* running = GC::allocate<GCClosure>(std::string("running"));
    GCUpvalue* up = GC::allocate<GCUpvalue>();
    Value captured("captured by the running closure");
    up->closed = captured;
    running->upvalues.push_back(up);
    FakeRoots roots;
    roots.frame_closures = {running};  // no global refers to it any more
    // The three survivors are the closure, its upvalue and the captured string.
    EXPECT_EQ(collect(&roots).survivors, 3u);
    roots.frame_closures.clear();
    EXPECT_EQ(collect(&roots).freed, 3u);
}

TEST_F(HeapTest, FailedMarkingLeavesNoMarks) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.push_back(Value::object(GC::allocate<GCString>(std::string("x"))));
    // A lambda without captures converts to the plain function pointer `run_gc` expects. Its
    // context is the array itself, not a FakeRoots.
    auto throwing = [](GCMarker& marker, void* context) {
        marker.mark(static_cast<GCObject*>(context));
        // Draining before the throw makes sure that marks are already set on the array and its
        // string when the error leaves the enumerator.
        marker.drain();
        throw std::runtime_error("enumeration failed");
    };
    EXPECT_THROW(GC::run_gc(throwing, a), std::runtime_error);
    EXPECT_EQ(GC::object_count(), 2u);
    EXPECT_TRUE(no_marks_set());
    // A mark left over from the failed run could make an object look reachable here, so freeing
    // both confirms the clean-up.
    EXPECT_EQ(collect().freed, 2u);
}

TEST_F(HeapTest, InstancePoolReusesFreedSlotsFirst) {
    GCInstance* first = GC::allocate<GCInstance>(std::string("A"));
    ASSERT_EQ(GC::instance_blocks().size(), 1u);
    GCInstanceBlock* block = GC::instance_blocks()[0];
    EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(&block->slots[0]));
    GCInstance* second = GC::allocate<GCInstance>(std::string("B"));
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(&block->slots[1]));
    // A set bit means a free slot. Slots 0 and 1 are taken, so the two lowest bits of the first
    // word are clear and the rest are set.
    EXPECT_EQ(block->free_bits[0], ~std::uint64_t{3});

    {
        GCNativeRoot keep(second);
        collect();  // frees `first`
    }
    GCInstance* third = GC::allocate<GCInstance>(std::string("C"));
    EXPECT_EQ(static_cast<void*>(third), static_cast<void*>(first));
    EXPECT_EQ(third->type_name(), "C");

    // Exhausting a block adds exactly one more.
    for (int i = 0; i < 4094; ++i) GC::allocate<GCInstance>(std::string("fill"));
    // `second`, `third` and the 4094 fillers make 4096 instances, exactly one block, so every free
    // bit is zero and the next allocation needs a new block.
    EXPECT_EQ(GC::instance_blocks().size(), 1u);
    for (std::uint64_t bits : block->free_bits) EXPECT_EQ(bits, 0u);
    GC::allocate<GCInstance>();
    EXPECT_EQ(GC::instance_blocks().size(), 2u);
}

TEST_F(HeapTest, ShutdownFreesEverything) {
    // More than the 4096 instances one block holds, so shutdown has more than one block to
    // release.
    for (int i = 0; i < 5000; ++i) {
        GCInstance* inst = GC::allocate<GCInstance>(std::string("Big"));
        inst->fields.resize(9, Value::number(i));  // heap field buffer
    }
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(100, Value("element"));  // one string, shared
    GCDict* d = GC::allocate<GCDict>();
    d->entries["a"] = Value::object(a);
    GCTensor* t = GC::allocate<GCTensor>();
    t->shape = {2, 2};
    t->grad.assign(4, 1.0);
    t->host.bytes.resize(32);
    // The charge is set by hand on both sides, the tensor's field and the global counter. Freeing
    // the tensor subtracts what the field says, so the two must be raised by the same amount.
    t->charged_bytes = 40;
    tensor_external_bytes_storage() += 40;
    GCNativeRoot guard(d);  // roots do not keep anything past shutdown
    // The counter belongs to the whole process, so the test compares a difference and does not
    // assume it started at zero.
    const uint64_t bytes_before = tensor_external_bytes_storage().load();

    GC::shutdown();
    EXPECT_TRUE(GC::live_objects().empty());
    EXPECT_EQ(GC::object_count(), 0u);
    EXPECT_TRUE(GC::instance_blocks().empty());
    EXPECT_EQ(tensor_external_bytes_storage().load(), bytes_before - 40);

    // A new allocation starts a fresh block.
    GCInstance* fresh = GC::allocate<GCInstance>(std::string("Fresh"));
    ASSERT_EQ(GC::instance_blocks().size(), 1u);
    EXPECT_EQ(static_cast<void*>(fresh), static_cast<void*>(&GC::instance_blocks()[0]->slots[0]));
    // LeakSanitizer checks at exit that nothing above was left behind.
}

TEST_F(HeapTest, TensorPressure) {
    constexpr uint64_t MiB = 1048576;
    struct Case {
        const char* what;
        // Pressure depends on growth since the baseline reaching a step. The step is a quarter of
        // the room between baseline and limit, (512 - 100) / 4 = 103 MiB for example, but not less
        // than a floor: 8 MiB for the 512 MiB limit, 64 KiB for the 1 MiB limit. Reaching the step
        // exactly counts; one byte less does not.
        uint64_t bytes, baseline, limit;
        bool pressure;
    };
    const Case cases[] = {
        {"no growth", 100 * MiB, 100 * MiB, 512 * MiB, false},
        {"shrunk", 10 * MiB, 100 * MiB, 512 * MiB, false},
        {"quarter of headroom reached", 128 * MiB, 0, 512 * MiB, true},
        {"just below a quarter", 128 * MiB - 1, 0, 512 * MiB, false},
        {"baseline above limit: 8 MiB step", 600 * MiB + 8 * MiB, 600 * MiB, 512 * MiB, true},
        {"baseline above limit: below step", 600 * MiB + 8 * MiB - 1, 600 * MiB, 512 * MiB, false},
        {"1 MiB limit at baseline: 64 KiB step", MiB + 65536, MiB, MiB, true},
        {"1 MiB limit: below 64 KiB", MiB + 65535, MiB, MiB, false},
        {"headroom quarter above the sixteenth", 100 * MiB + 103 * MiB, 100 * MiB, 512 * MiB, true},
        {"headroom quarter not reached", 100 * MiB + 102 * MiB, 100 * MiB, 512 * MiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GC::tensor_gc_pressure(c.bytes, c.baseline, c.limit), c.pressure);
    }
}

TEST_F(HeapTest, CollectionReportsTensorBytes) {
    GCTensor* t = GC::allocate<GCTensor>();
    t->charged_bytes = 4096;
    tensor_external_bytes_storage() += 4096;
    const uint64_t with_tensor = tensor_external_bytes_storage().load();
    GCCollectResult r = collect();
    EXPECT_EQ(r.freed, 1u);
    // The result reports the counter as it stands after the sweep, with the freed tensor's 4096
    // bytes already taken off.
    EXPECT_EQ(r.tensor_bytes, with_tensor - 4096);
    EXPECT_EQ(tensor_external_bytes_storage().load(), with_tensor - 4096);
}

}  // namespace
