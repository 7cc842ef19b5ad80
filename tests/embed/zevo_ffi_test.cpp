// The embedding interface as a host uses it: compiled from embed/ into this
// program, with the engine library of this build loaded at run time.
#include "zevo_ffi.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#ifdef ZEVO_TEST_SANITIZED
#include <sanitizer/lsan_interface.h>
// The sanitizer runtime's count of live heap bytes (GCC ships no header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

// Every case is its own process; the library is looked up at the first call.
const bool library_chosen = [] { return setenv("ZEVO_LIBRARY", ZEVO_TEST_LIBRARY, 1) == 0; }();

// Owns one handle for a case.
class Instance {
public:
    Instance() : vm_(zevo_new()) {}
    ~Instance() { zevo_free(vm_); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ZevoHandle get() const { return vm_; }
    operator ZevoHandle() const { return vm_; }

    // Runs source; on failure the error text is the message.
    ::testing::AssertionResult run(const char* source) const {
        if (zevo_run(vm_, source) == ZEVO_OK) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << zevo_last_error(vm_);
    }
    std::string text(const char* name) const { return zevo_get_string(vm_, name); }

private:
    ZevoHandle vm_;
};

TEST(EmbedInterface, SpeaksItsVersionAndMakesInstances) {
    ASSERT_TRUE(library_chosen);
    EXPECT_EQ(zevo_abi_version(), ZEVO_FFI_ABI_VERSION);
    Instance vm;
    ASSERT_NE(vm.get(), nullptr);
    EXPECT_STREQ(zevo_last_error(vm), "");
}

TEST(EmbedInterface, ValuesRoundTripThroughScripts) {
    Instance vm;
    ASSERT_NE(vm.get(), nullptr);
    EXPECT_EQ(zevo_set_number(vm, "n", -2.5), ZEVO_OK);
    EXPECT_EQ(zevo_set_number(vm, "big", 1e300), ZEVO_OK);
    EXPECT_EQ(zevo_set_bool(vm, "yes", 7), ZEVO_OK);  // any non-zero is true
    EXPECT_EQ(zevo_set_bool(vm, "no", 0), ZEVO_OK);
    EXPECT_EQ(zevo_set_string(vm, "s", "abc"), ZEVO_OK);
    // Non-ASCII text of two-, three- and four-byte sequences.
    const std::string utf8 = "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x9A\x80";
    EXPECT_EQ(zevo_set_string(vm, "u", utf8.c_str()), ZEVO_OK);
    const std::string script = "n2 is n * 2\n"
                               "big2 is big\n"
                               "kinds is type(yes) + \",\" + type(no) + \",\" + type(s) + \",\" + type(n)\n"
                               "yes_text is to_str(yes) + \"/\" + to_str(no)\n"
                               "s2 is s + \"!\"\n"
                               "u2 is u + \" \" + u\n"
                               "same is u == \"" + utf8 + "\"\n";
    ASSERT_TRUE(vm.run(script.c_str()));
    EXPECT_EQ(zevo_get_number(vm, "n"), -2.5);
    EXPECT_EQ(zevo_get_number(vm, "n2"), -5.0);
    EXPECT_EQ(zevo_get_number(vm, "big2"), 1e300);
    EXPECT_EQ(vm.text("kinds"), "bool,bool,string,number");
    EXPECT_EQ(vm.text("yes_text"), "true/false");
    EXPECT_EQ(zevo_get_number(vm, "yes"), 1.0);
    EXPECT_EQ(zevo_get_number(vm, "no"), 0.0);
    EXPECT_EQ(vm.text("s2"), "abc!");
    EXPECT_EQ(vm.text("u2"), utf8 + " " + utf8);
    EXPECT_EQ(vm.text("u"), utf8);
    EXPECT_EQ(vm.text("same"), "true");  // the host's text equals the script's literal
    // Other kinds read as the language converts and displays them.
    ASSERT_TRUE(vm.run("whole is 104\nnumeric is \"42.5\"\nlist is [1, 2]\nnothing is nil\n"));
    EXPECT_EQ(vm.text("whole"), "104");
    EXPECT_EQ(zevo_get_number(vm, "numeric"), 42.5);
    EXPECT_EQ(vm.text("list"), "[1, 2]");
    EXPECT_EQ(vm.text("nothing"), "nil");
    EXPECT_TRUE(zevo_has(vm, "nothing"));
}

TEST(EmbedInterface, MissingGlobalsAndNullArguments) {
    Instance vm;
    ASSERT_NE(vm.get(), nullptr);
    ASSERT_TRUE(vm.run("present is 1\n"));
    for (const char* name : {"absent", "", "present "}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(zevo_has(vm, name));
        EXPECT_EQ(zevo_get_number(vm, name), 0.0);
        EXPECT_STREQ(zevo_get_string(vm, name), "");
    }
    // A name the script only mentions inside a function that never ran.
    ASSERT_TRUE(vm.run("func later() do\n  ghost is 1\n  return ghost\nend\n"));
    EXPECT_FALSE(zevo_has(vm, "ghost"));
    EXPECT_TRUE(zevo_has(vm, "present"));

    EXPECT_NE(zevo_set_number(vm, nullptr, 1), ZEVO_OK);
    EXPECT_NE(zevo_set_string(vm, "x", nullptr), ZEVO_OK);
    EXPECT_NE(zevo_set_number(nullptr, "x", 1), ZEVO_OK);
    EXPECT_NE(zevo_run(nullptr, "x is 1"), ZEVO_OK);
    EXPECT_NE(zevo_run(vm, nullptr), ZEVO_OK);
    EXPECT_FALSE(zevo_has(vm, nullptr));
    EXPECT_FALSE(zevo_has(nullptr, "present"));
    EXPECT_STREQ(zevo_get_string(nullptr, "present"), "");
    EXPECT_STREQ(zevo_get_string(vm, nullptr), "");
    EXPECT_EQ(zevo_get_number(nullptr, "present"), 0.0);
    EXPECT_STREQ(zevo_last_error(nullptr), "");  // the library loaded
    zevo_free(nullptr);
}

TEST(EmbedInterface, HandlesDoNotShareGlobals) {
    Instance a, b;
    ASSERT_NE(a.get(), nullptr);
    ASSERT_NE(b.get(), nullptr);
    zevo_set_number(a, "x", 1);
    zevo_set_string(a, "name", "first");
    ASSERT_TRUE(a.run("only_a is x + 1\n"));
    EXPECT_FALSE(zevo_has(b, "x"));
    EXPECT_FALSE(zevo_has(b, "only_a"));
    // b sees no x: reading it is an error there.
    EXPECT_FALSE(b.run("y is x\n"));
    zevo_set_number(b, "x", 50);
    zevo_set_string(b, "name", "second");
    ASSERT_TRUE(b.run("func f() do\n  return 10\nend\nonly_b is x + f()\n"));
    EXPECT_EQ(zevo_get_number(a, "x"), 1.0);
    EXPECT_EQ(zevo_get_number(b, "x"), 50.0);
    EXPECT_EQ(a.text("name"), "first");
    EXPECT_EQ(b.text("name"), "second");
    EXPECT_FALSE(zevo_has(a, "only_b"));
    EXPECT_FALSE(zevo_has(a, "f"));
    EXPECT_FALSE(a.run("z is f()\n"));
}

// While one handle runs, the collector must keep what the others hold.
TEST(EmbedInterface, ARunKeepsTheOtherHandlesObjects) {
    Instance keeper, busy;
    ASSERT_NE(keeper.get(), nullptr);
    ASSERT_NE(busy.get(), nullptr);
    zevo_set_string(keeper, "given", "set by the host");
    ASSERT_TRUE(keeper.run("made is \"made \" + \"by the script\"\nparts is [\"p\" + \"q\", {\"k\": \"v\" + \"w\"}]\n"
                           "func greet(who) do\n  return \"hi \" + who\nend\n"));
    // Far past the collection threshold, in the other handle.
    ASSERT_TRUE(busy.run("junk is []\nfor i in 1 to 20000 do\n  push(junk, \"s\" + to_str(i))\nend\njunk is nil\n"
                         "for i in 1 to 20000 do\n  t is \"t\" + to_str(i)\nend\n"));
    EXPECT_EQ(keeper.text("given"), "set by the host");
    EXPECT_EQ(keeper.text("made"), "made by the script");
    ASSERT_TRUE(keeper.run("check is given + \"|\" + parts[0] + \"|\" + parts[1][\"k\"] + \"|\" + greet(\"you\")\n"));
    EXPECT_EQ(keeper.text("check"), "set by the host|pq|vw|hi you");
}

TEST(EmbedInterface, GlobalsFunctionsAndClassesLastAcrossRuns) {
    Instance vm;
    ASSERT_NE(vm.get(), nullptr);
    ASSERT_TRUE(vm.run("count is 1\nfunc bump(n) do\n  return n + count\nend\n"
                       "class Box do\n  func init(v) do\n    self.v is v\n  end\nend\n"));
    zevo_set_number(vm, "count", 5);
    ASSERT_TRUE(vm.run("b is Box(bump(10))\nresult is b.v\n"));
    EXPECT_EQ(zevo_get_number(vm, "result"), 15.0);
}

TEST(EmbedInterface, FailedRunsReportAndTheHandleStaysUsable) {
    struct Case {
        const char* source;
        const char* error;  // the whole error text
    };
    const Case cases[] = {
        {"a is 1\nb is missing_name + 1\n",
         "[Runtime Error] [E100] 정의되지 않은 변수: 'missing_name' (line 2)"},
        {"throw \"boom\"\n", "[Runtime Error] boom (line 1)"},
        {"if then\n", "[Zevo Parse Error] line 1: expected expression but got 'then'"},
        {"x: number is \"text\"\n",
         "[Zevo Type Error] line 1: [E200] assignment to 'x' expects number, got string.\n"
         "[strict] 1 type error(s) found. Execution stopped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Instance vm;
        ASSERT_NE(vm.get(), nullptr);
        ASSERT_TRUE(vm.run("kept is \"before\"\n"));
        EXPECT_NE(zevo_run(vm, c.source), ZEVO_OK);
        EXPECT_EQ(std::string(zevo_last_error(vm)), c.error);
        // The next run works, and sees what the failed one left behind.
        ASSERT_TRUE(vm.run("after is kept + \"/after\"\n"));
        EXPECT_STREQ(zevo_last_error(vm), "");
        EXPECT_EQ(vm.text("after"), "before/after");
    }
}

TEST(EmbedInterface, ExitEndsTheRunNotTheHost) {
    Instance vm;
    ASSERT_NE(vm.get(), nullptr);
    ASSERT_TRUE(vm.run("first is 1\nexit()\nsecond is 2\n"));
    EXPECT_TRUE(zevo_has(vm, "first"));
    EXPECT_FALSE(zevo_has(vm, "second"));
    ASSERT_TRUE(vm.run("third is first + 2\n"));
    EXPECT_EQ(zevo_get_number(vm, "third"), 3.0);
}

// Freeing every handle gives back the engine's memory: a second round of
// work leaves the heap as the first round left it, and nothing leaks.
TEST(EmbedInterface, FreeReleasesEverything) {
    auto round = [] {
        Instance a, b;
        zevo_set_string(a, "s", "text");
        zevo_set_string(b, "s", "other");
        ASSERT_TRUE(a.run("big is []\nfor i in 1 to 50000 do\n  push(big, s + to_str(i))\nend\n"));
        ASSERT_TRUE(b.run("d is {}\nfor i in 1 to 5000 do\n  d[to_str(i)] is [i, s]\nend\n"));
        EXPECT_FALSE(a.run("oops is nowhere\n"));
    };
    round();  // first use builds the engine's process-wide tables
#ifdef ZEVO_TEST_SANITIZED
    const std::size_t after_first = __sanitizer_get_current_allocated_bytes();
    round();
    round();
    const std::size_t after_third = __sanitizer_get_current_allocated_bytes();
    EXPECT_LT(after_third, after_first + 256 * 1024) << after_first << " -> " << after_third;
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    round();
#endif
}

}  // namespace
