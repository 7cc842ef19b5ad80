// The documented methods against the engine: every spelling of a row is one
// the lookup knows and its receiver kind answers, and every method a receiver
// answers has a row.
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "stdlib/catalogue/method_rows.h"
#include "vm/builtin_methods_names.h"
#include "vm/builtin_methods_test_support.h"

namespace {

using zevo_methods_test::call_method;
using zevo_vm_test::VmTest;

std::vector<std::string> words(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

Value receiver_of(std::string_view kind) {
    if (kind == "string") return Value("text");
    if (kind == "array") return Value::object(GC::allocate<GCArray>());
    return Value::object(GC::allocate<GCDict>());
}

TEST_F(VmTest, EveryDocumentedSpellingIsAMethodOfItsReceiver) {
    JitVM vm;
    std::set<std::pair<std::string, std::string>> seen;
    for (const ZevoStd::MethodRow& row : ZevoStd::method_rows()) {
        ASSERT_TRUE(row.receiver == "string" || row.receiver == "array" || row.receiver == "dict") << row.receiver;
        EXPECT_FALSE(row.description.empty()) << row.spellings;
        EXPECT_EQ(row.arguments.front(), '(') << row.spellings;
        for (const std::string& name : words(row.spellings)) {
            EXPECT_TRUE(seen.emplace(std::string(row.receiver), name).second) << row.receiver << " " << name;
            EXPECT_NE(BuiltinMethods::lookup_method(name), BuiltinMethods::MethodId::None) << name;
            // No arguments: no callback runs and nothing is changed.
            EXPECT_TRUE(call_method(vm, receiver_of(row.receiver), name, {}).handled)
                << row.receiver << " " << name;
        }
    }
}

TEST_F(VmTest, EveryMethodAReceiverAnswersIsDocumented) {
    // Every spelling the rows name, tried on every kind: a kind that answers
    // one must have a row holding it.
    JitVM vm;
    std::set<std::string> all;
    std::set<std::pair<std::string, std::string>> documented;
    for (const ZevoStd::MethodRow& row : ZevoStd::method_rows())
        for (const std::string& name : words(row.spellings)) {
            all.insert(name);
            documented.emplace(std::string(row.receiver), name);
        }
    for (const char* kind : {"string", "array", "dict"}) {
        for (const std::string& name : all) {
            if (call_method(vm, receiver_of(kind), name, {}).handled) {
                EXPECT_TRUE(documented.count({kind, name})) << kind << " answers " << name << " but has no row";
            }
        }
    }
    // And every id of the lookup is reached by some documented spelling.
    std::set<int> ids;
    for (const std::string& name : all) ids.insert(static_cast<int>(BuiltinMethods::lookup_method(name)));
    for (int id = static_cast<int>(BuiltinMethods::MethodId::None) + 1;
         id <= static_cast<int>(BuiltinMethods::MethodId::Repeat); ++id)
        EXPECT_TRUE(ids.count(id)) << "method id " << id << " has no documented spelling";
}

}  // namespace
