/*
 * Checks that builtins can be found and called by name through the registry. The lookup tests
 * compare the ways to reach a function (the table, find_builtin, scan_builtin) and expect them to
 * agree, both for keys and for strings that are no key. The dispatch tests call builtins through
 * try_dispatch, reading printed text back from CaptureOut and results from the out argument.
 */
#include "stdlib/core/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "builtin_test_util.h"
#include "stdlib/core/builtin_modules.h"
#include "vm/jit_throw.h"

namespace {

class Registry : public builtin_test::HeapTest {};

using namespace builtin_test;

TEST_F(Registry, TableIsBuiltOnceAndNamesMatchItsKeys) {
    const auto& a = ZevoStd::table();
    const auto& b = ZevoStd::table();
    EXPECT_EQ(&a, &b);
    std::vector<std::string> names = ZevoStd::names();
    // Equal sizes are asserted first because the loop below steps a table iterator once per name
    // and would run past the end if there were more names than keys. The names must also come in
    // the table's own iteration order.
    ASSERT_EQ(names.size(), a.size());
    auto it = a.begin();
    for (const std::string& n : names) EXPECT_EQ(n, (it++)->first);
    for (const char* key : {"print", "print_n", "input", "clock", "type"}) {
        EXPECT_TRUE(a.count(key)) << key;
        EXPECT_EQ(ZevoStd::find_builtin(key), a.find(key)->second);
    }
}

TEST_F(Registry, UnknownNamesDispatchNothing) {
    for (const char* name : {"", "Print", "exit", "len", " print", "prin"}) {
        // The 7 is a marker: an unknown name must return false and leave out as it was, so a stray
        // write would show as changed bits.
        Value out = Value::number(7);
        EXPECT_FALSE(ZevoStd::try_dispatch(name, nullptr, 0, 1, out)) << name;
        EXPECT_EQ(out.bits, Value::number(7).bits) << name;
        EXPECT_EQ(ZevoStd::find_builtin(name), nullptr) << name;
    }
}

TEST_F(Registry, DispatchPassesArgumentsAndCountThrough) {
    CaptureOut cap;
    Value out = Value::number(1);
    // No arguments reach print as a count of zero: a lone line feed.
    ASSERT_TRUE(ZevoStd::try_dispatch("print", nullptr, 0, 1, out));
    EXPECT_TRUE(out.is_nil());
    Value args[] = {Value::number(1), Value("a"), Value::boolean(true)};
    ASSERT_TRUE(ZevoStd::try_dispatch("print", args, 3, 1, out));
    // The leading line feed comes from the call without arguments. The second call writes 1, a and
    // true with nothing between them, then its own line feed.
    EXPECT_EQ(cap.text(), "\n1atrue\n");

    Value typed;
    // args + 1 with a count of 1 shows the builtin the string "a" alone, so the result depends on
    // both the pointer and the count being passed on.
    ASSERT_TRUE(ZevoStd::try_dispatch("type", args + 1, 1, 1, typed));
    EXPECT_EQ(typed.as_str(), "string");
}

TEST_F(Registry, BuiltinErrorsPassThroughAndLeaveOutUnwritten) {
    Value out = Value::nil();
    Value args[] = {Value::number(1), Value::number(2)};
    try {
        // One argument too many makes type throw. The 77 is the caller's line, which must come
        // back in the error.
        ZevoStd::try_dispatch("type", args, 2, 77, out);
        FAIL() << "no error";
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "type(): expected 1 arg(s), got 2");
        EXPECT_EQ(e.line, 77);
    }
    EXPECT_TRUE(out.is_nil());
}

TEST_F(Registry, FurtherNamesCallTheSameFunction) {
    CaptureOut cap;
    Value arg = Value("x");
    Value out;
    ASSERT_TRUE(ZevoStd::try_dispatch("print_no_nl", &arg, 1, 1, out));
    ASSERT_TRUE(ZevoStd::try_dispatch("print_n", &arg, 1, 1, out));
    EXPECT_EQ(cap.text(), "xx");
    EXPECT_EQ(ZevoStd::find_builtin("print_no_nl"), ZevoStd::find_builtin("print_n"));
    for (const char* alias : {"console_input", "console_read_line", "console_readline", "console_readLine",
                              "console_prompt"}) {
        EXPECT_EQ(ZevoStd::find_builtin(alias), ZevoStd::find_builtin("input")) << alias;
    }
}

// Lookups before the table exists walk the module lists: for every key,
// and for names that are no key, the walk answers what the table does.
TEST_F(Registry, ScanAnswersWhatTheTableAnswers) {
    const auto& table = ZevoStd::table();
    for (const auto& [name, fn] : table) {
        EXPECT_EQ(ZevoStd::scan_builtin(name), fn) << name;
        EXPECT_EQ(ZevoStd::find_builtin(name), fn) << name;
    }
    // Near misses such as "prin" and "print_" surround the real key "print", so a match on a mere
    // prefix would fail here.
    for (const char* name : {"", "Print", "exit", "len", " print", "prin", "print_"}) {
        EXPECT_EQ(ZevoStd::scan_builtin(name), nullptr) << name;
    }
    // A name registered twice answers its first registration.
    std::unordered_map<std::string_view, ZevoStd::BuiltinFn> first;
    // emplace keeps the entry already present, so the map holds the first function listed for a
    // name, in module order.
    for (auto module : ZevoStd::builtin_modules())
        for (const ZevoStd::BuiltinEntry& e : module()) first.emplace(e.name, e.fn);
    EXPECT_EQ(first.size(), table.size());
    for (const auto& [name, fn] : first) EXPECT_EQ(ZevoStd::scan_builtin(name), fn) << name;
}

}  // namespace
