// String text counts toward collection pressure: dead copies made by a loop
// of appends must not pile up for want of enough objects.
#include "vm/vm_test_support.h"

#include <string>

#include "vm/string_bytes.h"

namespace {

using zevo_vm_test::run_source;
using zevo_vm_test::VmTest;

constexpr std::uint64_t MiB = 1u << 20;

void collect() { GC::run_gc(nullptr, nullptr); }

TEST(StringPressureStep, IsTheLiveTextButAtLeastFourMiB) {
    EXPECT_EQ(GC::string_pressure_step(0), 4 * MiB);
    EXPECT_EQ(GC::string_pressure_step(4 * MiB - 1), 4 * MiB);
    EXPECT_EQ(GC::string_pressure_step(4 * MiB), 4 * MiB);
    EXPECT_EQ(GC::string_pressure_step(10 * MiB + 3), 10 * MiB + 3);
}

TEST_F(VmTest, StringBytesCountUntilACollectionAndTheLiveOnesStay) {
    GC::shutdown();
    EXPECT_EQ(GC::string_bytes_since(), 0u);
    const std::string big(MiB, 'x');
    GCString* kept = Value::string(big).as_string();
    GCNativeRoot root(kept);
    for (int i = 0; i < 2; ++i) Value::string(big);
    Value::string("short");
    EXPECT_EQ(GC::string_bytes_since(), 3 * MiB + 5);
    EXPECT_FALSE(GC::string_gc_pressure());
    Value::string(big);
    EXPECT_TRUE(GC::string_gc_pressure());

    collect();
    EXPECT_EQ(GC::string_bytes_since(), 0u);
    EXPECT_EQ(GC::string_bytes_live(), MiB);
    EXPECT_FALSE(GC::string_gc_pressure());

    // A large live heap of text raises the step to its own size.
    std::vector<GCString*> held;
    for (int i = 0; i < 7; ++i) held.push_back(Value::string(big).as_string());
    std::vector<std::unique_ptr<GCNativeRoot>> roots;
    for (GCString* s : held) roots.push_back(std::make_unique<GCNativeRoot>(s));
    collect();
    EXPECT_EQ(GC::string_bytes_live(), 8 * MiB);
    for (int i = 0; i < 7; ++i) Value::string(big);
    EXPECT_FALSE(GC::string_gc_pressure());
    Value::string(big);
    EXPECT_TRUE(GC::string_gc_pressure());

    roots.clear();
    collect();
    EXPECT_EQ(GC::string_bytes_live(), MiB);
    GC::shutdown();
    EXPECT_EQ(GC::string_bytes_live(), 0u);
    EXPECT_EQ(GC::string_bytes_since(), 0u);
}

TEST_F(VmTest, AppendLoopCollectsOnStringPressure) {
    // 4,000 appends of 62 bytes make about 500 MB of copies (or, appending
    // in place, 250 KB of text): either way the text allocated since the
    // last collection stays below the step plus one copy.
    const auto r = run_source(
        "s is \"\"\ni is 0\nwhile i < 4000 do\n"
        "  s is s + \"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\"\n"
        "  i is i + 1\nend\nprint(length(s))");
    EXPECT_EQ(r.out, "248000\n");
    EXPECT_LT(GC::string_bytes_since(), GC::string_pressure_step(GC::string_bytes_live()) + 300000);
}

TEST_F(VmTest, ElementBytesCountAndDropWithTheirStorage) {
    GC::shutdown();
    GCArray* kept = GC::allocate<GCArray>();
    GCNativeRoot root(kept);
    kept->elements.reserve(MiB / sizeof(Value));
    EXPECT_EQ(GC::heap_bytes_since(), MiB);
    for (int i = 0; i < 2; ++i) GC::allocate<GCArray>()->elements.reserve(MiB / sizeof(Value));
    EXPECT_FALSE(GC::string_gc_pressure());
    Value::string(std::string(MiB, 'x'));
    EXPECT_TRUE(GC::string_gc_pressure());

    collect();
    EXPECT_EQ(GC::heap_bytes_since(), 0u);
    EXPECT_EQ(GC::element_bytes_live(), MiB);
    EXPECT_EQ(GC::string_bytes_live(), 0u);
    EXPECT_FALSE(GC::string_gc_pressure());

    // Growing a vector counts the new block and gives back the old one.
    kept->elements.reserve(2 * MiB / sizeof(Value));
    collect();
    EXPECT_EQ(GC::element_bytes_live(), 2 * MiB);
    GC::shutdown();
    EXPECT_EQ(GC::element_bytes_live(), 0u);
}

TEST_F(VmTest, GarbageArraysCollectOnElementPressure) {
    // 40 arrays of 50,000 numbers, each dropped once filled: about 40 MB of
    // element storage, but a single object each. What is allocated since
    // the last collection stays below the step plus one array's growth.
    const auto r = run_source(
        "sum is 0\nr is 0\nwhile r < 40 do\n  a is []\n  k is 0\n"
        "  while k < 50000 do\n    push(a, k)\n    k is k + 1\n  end\n"
        "  sum is sum + a[49999]\n  r is r + 1\nend\nprint(sum)");
    EXPECT_EQ(r.out, "1999960\n");
    EXPECT_LT(GC::heap_bytes_since(), GC::heap_bytes_step() + 512 * 1024);
    EXPECT_LT(GC::element_bytes_live(), 8 * MiB);
}

}  // namespace
