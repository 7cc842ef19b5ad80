/*
 * Checks that argv, argc and script_name report the context last stored with set_script_context.
 * That context belongs to the whole process and outlives a single test, so the fixture clears it
 * after each one, and the test of the initial state runs in a child process. The other tests store
 * a context, call the builtins and check that neither the caller's variables nor the returned
 * values are tied to the stored copy.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builtin_test_util.h"
#include "vm/gc.h"
#include "stdlib/core/script_context.h"
#include "vm/objects.h"

namespace {

using namespace builtin_test;
using Strings = std::vector<std::string>;

class ScriptContext : public HeapTest {
protected:
    // Leave the process as a REPL would see it.
    void TearDown() override {
        ZevoStd::set_script_context("", {});
        HeapTest::TearDown();
    }
};

Strings strings_of(Value v) {
    Strings out;
    for (Value e : v.as_array()->elements) out.push_back(e.as_str());
    return out;
}

// Empty means a count of 0, an argv that is still an array, and a script name that is an empty
// string rather than nil.
bool context_is_empty() {
    Value args = call("argv", {});
    return call("argc", {}).as_num() == 0 && args.is_arr() && args.as_array()->elements.empty() &&
           call("script_name", {}).is_str() && call("script_name", {}).as_str().empty();
}

TEST(ScriptContextDefault, EmptyBeforeAnythingIsSet) {
    // A re-executed child runs only this test, so no other test's context
    // can have been stored yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code carries the answer: 0 if the context was empty, 1 if not. _Exit ends
    // the child at once, without running exit handlers or static destructors.
    EXPECT_EXIT(std::_Exit(context_is_empty() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(ScriptContext, BuiltinsReadWhatWasSet) {
    // The empty list follows a list of two, so arguments left over from the previous call would
    // show. The explicit length 8 keeps the zero byte inside "nul\0byte"; without it the string
    // would end after "nul".
    const Strings cases[] = {
        {"a", "b"},
        {},
        {"", "--jit", "two words", std::string("nul\0byte", 8), "\xED\x95\x9C"},
    };
    for (const Strings& args : cases) {
        ZevoStd::set_script_context("dir/prog.zevo", args);
        EXPECT_EQ(call("argc", {}).as_num(), static_cast<double>(args.size()));
        EXPECT_EQ(strings_of(call("argv", {})), args);
        EXPECT_EQ(call("script_name", {}).as_str(), "dir/prog.zevo");
    }
    ZevoStd::set_script_context("", {});
    EXPECT_TRUE(context_is_empty());
}

TEST_F(ScriptContext, StoresCopies) {
    Strings args = {"x", "y"};
    std::string name = "first.zevo";
    ZevoStd::set_script_context(name, args);
    // Growing the vector, changing an element and reassigning the name would all show below if the
    // setter had kept references to the caller's objects.
    args.push_back("z");
    args[0] = "changed";
    name = "other";
    EXPECT_EQ(strings_of(call("argv", {})), (Strings{"x", "y"}));
    EXPECT_EQ(call("script_name", {}).as_str(), "first.zevo");
}

TEST_F(ScriptContext, EachCallReturnsNewValues) {
    ZevoStd::set_script_context("p.zevo", {"a", "b"});
    Value first = call("argv", {});
    // Changes the returned array in place, both an element and the length. The next call must
    // build a fresh array from the stored context.
    first.as_array()->elements[0] = Value("changed");
    first.as_array()->elements.pop_back();
    Value second = call("argv", {});
    EXPECT_NE(first.bits, second.bits);
    EXPECT_EQ(strings_of(second), (Strings{"a", "b"}));
    EXPECT_NE(call("script_name", {}).bits, call("script_name", {}).bits);
}

TEST_F(ScriptContext, TakeNoArguments) {
    for (const char* name : {"argc", "argv", "script_name"}) {
        EXPECT_EQ(error_of(name, {num(1)}), std::string(name) + "(): expected 0 arg(s), got 1");
        EXPECT_EQ(error_of(name, {Value::nil(), Value::nil()}), std::string(name) + "(): expected 0 arg(s), got 2");
        try {
            call(name, {num(1)}, 7);
            // The 7 is the line passed to the builtin, and the error it throws must carry it.
            ADD_FAILURE() << name;
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.line, 7) << name;
        }
    }
}

TEST_F(ScriptContext, ReachedThroughDispatch) {
    ZevoStd::set_script_context("s.zevo", {"1", "2", "3"});
    Value out;
    ASSERT_TRUE(ZevoStd::try_dispatch("argc", nullptr, 0, 1, out));
    EXPECT_EQ(out.as_num(), 3);
}

}  // namespace
