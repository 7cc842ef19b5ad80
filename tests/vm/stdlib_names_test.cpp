/*
 * Checks the name tables behind the standard library: which written names denote modules, which
 * are runtime functions, and how an unknown name is reported. Aliases are mapped to a canonical
 * module name, which zevo_make_stdlib_module then stores in the dictionary it builds. For error
 * texts, zevo_known_runtime_names gathers candidates and the two format functions search them for
 * a close match to suggest.
 */
#include "vm/stdlib_names.h"

#include <gtest/gtest.h>

#include "stdlib/core/builtin_test_util.h"

#include <string>
#include <vector>

#include "stdlib/core/registry.h"
#include "vm/objects.h"

namespace {

class StdlibNames : public builtin_test::HeapTest {};

TEST_F(StdlibNames, CanonicalModuleAndModuleTest) {
    // Matching is exact: "Time" differs by case and "logging " by a trailing space, so neither is
    // a module. A name without a mapping comes back unchanged, so the canonical result alone does
    // not tell whether the input was a module. "exit" is a runtime function, not a module.
    struct Case {
        const char* written;
        const char* canonical;
        bool is_module;
    } cases[] = {
        {"logging", "log", true},       {"filesystem", "fs", true},     {"file", "fs", true},
        {"time", "datetime", true},     {"web", "http", true},          {"data", "json", true},
        {"testing", "test", true},      {"rng", "random", true},        {"py", "python", true},
        {"g3d", "graphics3d", true},    {"graphics", "graphics3d", true}, {"ai", "nn", true},
        {"array", "array", true},       {"graphics3d", "graphics3d", true}, {"console", "console", true},
        {"tokenizer", "tokenizer", true}, {"plugin", "plugin", true},
        {"Time", "Time", false},        {"foo", "foo", false},          {"", "", false},
        {"logging ", "logging ", false}, {"exit", "exit", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zevo_canonical_stdlib_module(c.written), c.canonical) << c.written;
        EXPECT_EQ(zevo_is_stdlib_module(c.written), c.is_module) << c.written;
    }
    // Canonical names must be accepted as well as their aliases; a module added under a new
    // canonical name belongs in this list too.
    const char* all[] = {"array",  "set",     "math",   "path",      "string",  "json",   "regex",
                         "datetime", "crypto", "dict",  "db",        "cli",     "log",    "console",
                         "fs",     "os",      "http",   "async",     "test",    "random", "vector",
                         "rag",    "tensor",  "nn",     "stream",    "tool",    "autograd", "tokenizer",
                         "dataset", "media",  "llm",    "python",    "ffi",     "plugin", "graphics3d"};
    for (const char* m : all) EXPECT_TRUE(zevo_is_stdlib_module(m)) << m;
}

TEST_F(StdlibNames, ModuleObjects) {
    Value log = zevo_make_stdlib_module("logging");
    ASSERT_TRUE(log.is_dict());
    const auto& e = log.as_dict()->entries;
    EXPECT_EQ(e.size(), 2u);
    // "__module" holds the canonical name, while "name" keeps the spelling that was asked for.
    EXPECT_EQ(e.at("__module").as_str(), "log");
    EXPECT_EQ(e.at("name").as_str(), "logging");

    Value math = zevo_make_stdlib_module("math");
    const auto& m = math.as_dict()->entries;
    EXPECT_EQ(m.size(), 4u);
    // Comparing the bits pins the constant to the exact double, with no rounding allowed.
    EXPECT_EQ(m.at("pi").bits, 0x400921FB54442D18ull);
    EXPECT_EQ(m.at("e").bits, 0x4005BF0A8B145769ull);
    EXPECT_EQ(m.at("pi").as_num(), 3.141592653589793);

    // No check that the name is a module: the caller decides.
    Value other = zevo_make_stdlib_module("nothing");
    EXPECT_EQ(other.as_dict()->entries.at("__module").as_str(), "nothing");
    EXPECT_EQ(zevo_make_stdlib_module("g3d").as_dict()->entries.at("__module").as_str(), "graphics3d");
}

TEST_F(StdlibNames, NameTest) {
    // to_int and print_no_nl count as runtime names, although they are not in the fixed six-name
    // tail that the next test expects. Module names such as "fs" and "math" are rejected here.
    for (const char* yes : {"print", "print_n", "input", "exit", "clock", "type", "to_int", "print_no_nl"}) {
        EXPECT_TRUE(zevo_is_stdlib_name(yes)) << yes;
    }
    for (const char* no : {"fs", "len", "Print", "", "math"}) EXPECT_FALSE(zevo_is_stdlib_name(no)) << no;
}

TEST_F(StdlibNames, CandidatesEndWithRegistryKeysThenVmNames) {
    std::vector<std::string> names = zevo_known_runtime_names({"g1", "g2"}, {"Point", "g1"});
    const auto& table = ZevoStd::table();
    // The list is the two arguments in order (2 + 2 names), then each registry key, then six fixed
    // names.
    ASSERT_EQ(names.size(), 4 + table.size() + 6);
    EXPECT_EQ(names[0], "g1");
    EXPECT_EQ(names[1], "g2");
    EXPECT_EQ(names[2], "Point");
    EXPECT_EQ(names[3], "g1");  // duplicates are kept
    std::size_t i = 4;
    // The keys must come in the table's own iteration order, so the table must not change between
    // the call and this loop.
    for (const auto& entry : table) EXPECT_EQ(names[i++], entry.first);
    for (const char* own : {"print", "print_n", "input", "exit", "clock", "type"}) EXPECT_EQ(names[i++], own);
}

TEST_F(StdlibNames, UndefinedNameTexts) {
    // Besides "counter", this list holds the registry keys and the fixed names, which is where the
    // suggestion "print" for "prnt" comes from.
    std::vector<std::string> candidates = zevo_known_runtime_names({"counter"}, {});
    struct Case {
        bool function;
        const char* name;
        const char* expected;
    } cases[] = {
        {true, "prnt", "[E101] 정의되지 않은 함수: 'prnt'\n       혹시 'print' 를 쓰려고 했나요?"},
        {false, "countr", "[E100] 정의되지 않은 변수: 'countr'\n       혹시 'counter' 를 쓰려고 했나요?"},
        {false, "zzzzzzzzzzzz", "[E100] 정의되지 않은 변수: 'zzzzzzzzzzzz'"},
        // The closest candidate is the name itself: no suggestion line.
        {true, "counter", "[E101] 정의되지 않은 함수: 'counter'"},
    };
    // Functions are reported as E101 and variables as E100. The second line appears only when a
    // candidate is near: "countr" is one letter short of "counter", while the run of z is close to
    // nothing.
    for (const Case& c : cases) {
        std::string got = c.function ? zevo_format_undefined_function(c.name, candidates)
                                     : zevo_format_undefined_variable(c.name, candidates);
        EXPECT_EQ(got, c.expected);
    }
    // An empty candidate list must still give the first line.
    EXPECT_EQ(zevo_format_undefined_function("x", {}), "[E101] 정의되지 않은 함수: 'x'");
}

}  // namespace
