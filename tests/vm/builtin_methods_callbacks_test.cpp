// Built-in methods that call script functions: map, filter, reduce, each,
// find and sort with a comparator, and closures called from instance fields
// and dictionary entries. The callbacks come from a small compiled program;
// several of them allocate enough to collect while the method runs.
#include <algorithm>
#include <memory>

#include "vm/builtin_methods_test_support.h"

namespace {

using namespace zevo_methods_test;
using zevo_vm_test::compile_program;
using zevo_vm_test::run_chunk;
using zevo_vm_test::VmTest;

constexpr const char* kCallbacks =
    "calls is 0\n"
    "total is 0\n"
    "victim is nil\n"
    "func churn() do\n"
    "  i is 0\n"
    "  while i < 10500 do\n"
    "    t is [i]\n"
    "    i is i + 1\n"
    "  end\n"
    "end\n"
    "twice is |x| x * 2\n"
    "big is |x| x > 2\n"
    "add is |a, b| a + b\n"
    "less is |a, b| a < b\n"
    "greater is |a, b| a > b\n"
    "always is |a, b| true\n"
    "one is |a, b| 1\n"
    "diff is |a, b| a - b\n"
    "none is || 1\n"
    "func counted(x) do\n"
    "  global calls\n"
    "  calls is calls + 1\n"
    "  return x > 1\n"
    "end\n"
    "func count_add(a, b) do\n"
    "  global calls\n"
    "  calls is calls + 1\n"
    "  return a + b\n"
    "end\n"
    "func sum(x) do\n"
    "  global total\n"
    "  total is total + x\n"
    "end\n"
    "func boom(x) do\n"
    "  throw \"boom \" + x\n"
    "end\n"
    "func boom2(a, b) do\n"
    "  throw \"cmp\"\n"
    "end\n"
    // Each call passes enough safepoints and allocates enough to collect
    // (one activation counts its own safepoints), and returns a fresh array
    // that only the method's result holds.
    "func wrap(x) do\n"
    "  churn()\n"
    "  return [x, \"w\" + x]\n"
    "end\n"
    "func keep_odd(x) do\n"
    "  churn()\n"
    "  return x[0] % 2 == 1\n"
    "end\n"
    // Drops the receiver's own references to its elements and collects
    // before answering.
    "func spoil(a, b) do\n"
    "  j is 0\n"
    "  while j < 8 do\n"
    "    victim[j] is 0\n"
    "    j is j + 1\n"
    "  end\n"
    "  churn()\n"
    "  return a[0] < b[0]\n"
    "end\n"
    // Drops every reference to the element it was handed, its own parameter
    // included, and collects before answering yes.
    "func steal(x) do\n"
    "  x is 0\n"
    "  j is 0\n"
    "  while j < 4 do\n"
    "    victim[j] is 0\n"
    "    j is j + 1\n"
    "  end\n"
    "  churn()\n"
    "  return true\n"
    "end\n"
    // Shrink or grow the receiver while a method walks it.
    "func shrink(x) do\n"
    "  pop(victim)\n"
    "  return x\n"
    "end\n"
    "func grow(x) do\n"
    "  push(victim, x)\n"
    "  churn()\n"
    "  return true\n"
    "end\n"
    "func shrink_add(a, b) do\n"
    "  pop(victim)\n"
    "  return a + b\n"
    "end\n"
    "func shrink_less(a, b) do\n"
    "  pop(victim)\n"
    "  push(victim, [0])\n"
    "  pop(victim)\n"
    "  return a < b\n"
    "end\n"
    "func shout() do\n"
    "  return \"hi\"\n"
    "end\n"
    "func greet(who, mark) do\n"
    "  return \"hello \" + who + mark\n"
    "end\n";

class MethodCallbacks : public VmTest {
protected:
    void SetUp() override {
        chunk_ = compile_program(kCallbacks);
        vm_ = std::make_unique<JitVM>();
        ASSERT_FALSE(run_chunk(*vm_, chunk_).threw);
        vm_->current_chunk = &chunk_;
    }
    void TearDown() override {
        vm_->current_chunk = nullptr;
        vm_.reset();
        VmTest::TearDown();
    }
    Value& global(const char* name) {
        for (std::size_t i = 0; i < chunk_.global_names.size(); ++i)
            if (chunk_.global_names[i] == name) return vm_->globals[i];
        ADD_FAILURE() << "no global " << name;
        return vm_->globals[0];
    }
    Outcome call(Value receiver, const char* method, std::vector<Value> args, int line = 1) {
        return call_method(*vm_, receiver, method, std::move(args), line);
    }
    // Runs a call expected to throw a script error; returns it.
    JitThrow call_throwing(Value receiver, const char* method, std::vector<Value> args, int line) {
        try {
            call(receiver, method, std::move(args), line);
        } catch (const JitThrow& e) {
            // Outside a run nothing else resets the frames of a failed call.
            vm_->frame_count = 0;
            vm_->top = 0;
            return e;
        }
        ADD_FAILURE() << method << " did not throw";
        return JitThrow();
    }

    JitChunk chunk_;
    std::unique_ptr<JitVM> vm_;
};

TEST_F(MethodCallbacks, MapFilterFindEachReduce) {
    const struct {
        std::vector<V> receiver;
        const char* method;
        const char* callback;
        std::vector<V> more;
        const char* shown;
        int calls;  // calls of `counted`/`count_add`, -1 when not counted
    } cases[] = {
        {{1, 2, 3}, "map", "twice", {}, "[2, 4, 6]", -1},
        {{}, "map", "twice", {}, "[]", -1},
        {{1, 2, 3, 4}, "filter", "big", {}, "[3, 4]", -1},
        {{1, 2, 3}, "find", "big", {}, "3", -1},
        {{1, 2}, "find", "big", {}, "nil", -1},
        {{1, 2, 3, 4}, "find", "counted", {}, "2", 2},  // stops at the first hit
        {{1, 2, 3}, "reduce", "add", {}, "6", -1},
        {{1, 2, 3}, "reduce", "add", {10}, "16", -1},
        {{"a", "b"}, "reduce", "add", {">"}, "\">ab\"", -1},
        {{}, "reduce", "count_add", {}, "nil", 0},
        {{5}, "reduce", "count_add", {}, "5", 0},
        {{}, "reduce", "count_add", {7}, "7", 0},
        {{1, 2}, "reduce", "count_add", {0, 99}, "3", 2},
        // A callback that is not a closure gives nil for every call.
        {{1, 2}, "map", "calls", {}, "[nil, nil]", -1},
    };
    for (const auto& c : cases) {
        global("calls") = Value::number(0);
        std::vector<Value> args{global(c.callback)};
        for (const V& v : c.more) args.push_back(v.make());
        const Value receiver = list(c.receiver).make();
        const std::string before = show(receiver);
        const Outcome o = call(receiver, c.method, args);
        ASSERT_TRUE(o.handled) << c.method;
        EXPECT_EQ(show(o.result), c.shown) << c.method << " " << c.callback;
        EXPECT_EQ(show(receiver), before) << c.method;
        if (c.calls >= 0) {
            EXPECT_EQ(global("calls").as_num(), c.calls) << c.method << " " << c.callback;
        }
    }

    const Value arr = list({1, 2, 3}).make();
    const Outcome each = call(arr, "each", {global("sum")});
    EXPECT_EQ(each.result.bits, arr.bits);
    EXPECT_EQ(global("total").as_num(), 6.0);
}

TEST_F(MethodCallbacks, ResultsBeingBuiltSurviveCollections) {
    const Value arr = list({1, 2, 3, 4, 5, 6}).make();
    const Outcome mapped = call(arr, "map", {global("wrap")});
    ASSERT_TRUE(mapped.handled);
    GCNativeRoot keep(mapped.result);
    EXPECT_EQ(show(mapped.result), "[[1, \"w1\"], [2, \"w2\"], [3, \"w3\"], [4, \"w4\"], [5, \"w5\"], [6, \"w6\"]]");

    const Outcome filtered = call(mapped.result, "filter", {global("keep_odd")});
    EXPECT_EQ(show(filtered.result), "[[1, \"w1\"], [3, \"w3\"], [5, \"w5\"]]");
    EXPECT_LT(GC::object_count(), 20000u);  // collections did run
}

TEST_F(MethodCallbacks, ComparatorOrdersByTruthyAnswers) {
    const struct {
        std::vector<V> receiver;
        const char* comparator;
        const char* sorted;
    } cases[] = {
        {{3, 1, 2}, "less", "[1, 2, 3]"},
        {{3, 1, 2, 5, 4}, "greater", "[5, 4, 3, 2, 1]"},
        {{}, "less", "[]"},
        {{1}, "boom2", "[1]"},  // nothing to compare, so no call
    };
    for (const auto& c : cases) {
        const Value arr = list(c.receiver).make();
        const Outcome o = call(arr, "sort", {global(c.comparator)});
        EXPECT_EQ(o.result.bits, arr.bits);
        EXPECT_EQ(show(arr), c.sorted) << c.comparator;
    }
}

TEST_F(MethodCallbacks, InconsistentComparatorsEndWithTheSameElements) {
    std::vector<V> items;
    for (int i = 0; i < 300; ++i) items.push_back((i * 37) % 101);
    for (const char* comparator : {"always", "one", "diff"}) {
        const Value arr = list(items).make();
        std::vector<double> before;
        for (Value v : arr.as_array()->elements) before.push_back(v.as_num());
        call(arr, "sort", {global(comparator)});
        std::vector<double> after;
        for (Value v : arr.as_array()->elements) after.push_back(v.as_num());
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << comparator;
    }
}

TEST_F(MethodCallbacks, ComparatorMayDropTheElementsAndCollect) {
    // Fresh arrays whose only holder is the receiver, which the comparator
    // overwrites; the sort must still hold them and end with all of them.
    const Value arr = list({list({5}), list({3}), list({8}), list({1}), list({7}), list({2}), list({6}), list({4})}).make();
    global("victim") = arr;
    call(arr, "sort", {global("spoil")});
    EXPECT_EQ(show(arr), "[[1], [2], [3], [4], [5], [6], [7], [8]]");
    EXPECT_LT(GC::object_count(), 20000u);
}

TEST_F(MethodCallbacks, ElementsKeptAfterTheCallbackSurviveCollections) {
    // filter and find keep the element they handed over once the predicate
    // answers; by then the receiver may no longer hold it.
    const struct {
        const char* method;
        const char* shown;
    } cases[] = {
        {"filter", "[[5], 0, 0, 0]"},
        {"find", "[5]"},
    };
    for (const auto& c : cases) {
        const Value arr = list({list({5}), list({3}), list({8}), list({1})}).make();
        global("victim") = arr;
        const Outcome o = call(arr, c.method, {global("steal")});
        ASSERT_TRUE(o.handled);
        global("victim") = Value::nil();
        GCNativeRoot keep(o.result);
        EXPECT_EQ(show(o.result), c.shown) << c.method;
        EXPECT_LT(GC::object_count(), 20000u);  // collections did run
    }
}

TEST_F(MethodCallbacks, CallbacksThatResizeTheReceiver) {
    // Walks stop at the current end and never pass the starting length.
    const struct {
        const char* method;
        const char* callback;
        const char* shown;
        const char* after;
    } cases[] = {
        {"map", "shrink", "[1, 2]", "[1, 2]"},
        {"filter", "shrink", "[1, 2]", "[1, 2]"},
        {"each", "shrink", "self", "[1, 2]"},
        {"find", "shrink", "1", "[1, 2, 3]"},
        {"map", "grow", "[true, true, true, true]", "[1, 2, 3, 4, 1, 2, 3, 4]"},
        {"each", "grow", "self", "[1, 2, 3, 4, 1, 2, 3, 4]"},
        // The count is read again before each step of reduce.
        {"reduce", "shrink_add", "6", "[1, 2]"},
    };
    for (const auto& c : cases) {
        const Value arr = list({1, 2, 3, 4}).make();
        global("victim") = arr;
        const Outcome o = call(arr, c.method, {global(c.callback)});
        if (std::string(c.shown) == "self") {
            EXPECT_EQ(o.result.bits, arr.bits) << c.method;
        } else {
            EXPECT_EQ(show(o.result), c.shown) << c.method << " " << c.callback;
        }
        EXPECT_EQ(show(arr), c.after) << c.method << " " << c.callback;
    }

    // A comparator that resizes the array: the result is the elements the
    // array held when the sort began, in order.
    const Value arr = list({5, 3, 8, 1, 7, 2, 6, 4}).make();
    global("victim") = arr;
    call(arr, "sort", {global("shrink_less")});
    EXPECT_EQ(show(arr), "[1, 2, 3, 4, 5, 6, 7, 8]");
}

TEST_F(MethodCallbacks, ErrorsInCallbacksPropagateWithTheCallLine) {
    const Value arr = list({3, 1, 2}).make();
    const JitThrow mapped = call_throwing(arr, "map", {global("boom")}, 7);
    EXPECT_EQ(mapped.value.to_str(), "boom 3");

    // call_callable's own errors carry the method call's line.
    const JitThrow arity = call_throwing(arr, "filter", {global("none")}, 42);
    EXPECT_EQ(arity.message, "[E300] 잘못된 인자 개수");
    EXPECT_EQ(arity.line, 42);
    const JitThrow cmp_arity = call_throwing(arr, "sort", {global("twice")}, 43);
    EXPECT_EQ(cmp_arity.message, "[E300] 잘못된 인자 개수");
    EXPECT_EQ(cmp_arity.line, 43);

    // A comparator that fails leaves the elements in place.
    const JitThrow cmp = call_throwing(arr, "sort", {global("boom2")}, 9);
    EXPECT_EQ(cmp.value.to_str(), "cmp");
    EXPECT_EQ(show(arr), "[3, 1, 2]");
}

TEST_F(MethodCallbacks, DictionaryMethodsComeBeforeClosuresUnderTheSameKey) {
    GCDict* d = GC::allocate<GCDict>();
    const Value dict = Value::object(d);
    d->entries = {{"keys", global("shout")}, {"greet", global("greet")}, {"note", Value("x")}};
    const Outcome keys = call(dict, "keys", {});
    ASSERT_TRUE(keys.handled);
    EXPECT_TRUE(keys.result.is_arr());
    EXPECT_EQ(keys.result.as_array()->elements.size(), 3u);

    // Any other key holding a closure is called with the call's arguments only.
    const Outcome greet = call(dict, "greet", {Value("bob"), Value("!")});
    ASSERT_TRUE(greet.handled);
    EXPECT_EQ(show(greet.result), "\"hello bob!\"");
    EXPECT_FALSE(call(dict, "note", {}).handled);
    EXPECT_FALSE(call(dict, "missing", {}).handled);

    Value slot = Value::number(1);
    EXPECT_TRUE(vm_->dispatch_dict_callable_field(dict, "keys", nullptr, 0, 1, slot));
    EXPECT_EQ(show(slot), "\"hi\"");
    EXPECT_FALSE(vm_->dispatch_dict_callable_field(list({}).make(), "keys", nullptr, 0, 1, slot));
}

TEST_F(MethodCallbacks, InstanceFieldsHoldingClosures) {
    JitClassInfo& cls = vm_->classes["P"];
    cls.name = "P";
    cls.field_index = {{"f", 0}, {"data", 1}, {"far", 5}, {"neg", -1}};
    GCInstance* inst = GC::allocate<GCInstance>("P");
    inst->fields.resize(2, Value::nil());
    inst->fields[0] = global("greet");
    inst->fields[1] = Value::number(3);
    const Value receiver = Value::object(inst);

    Value args[] = {Value("ann"), Value("?")};
    Value slot;
    ASSERT_TRUE(vm_->dispatch_instance_callable_field(receiver, "f", args, 2, 1, slot));
    EXPECT_EQ(show(slot), "\"hello ann?\"");

    for (const char* name : {"data", "far", "neg", "missing"}) {
        Value untouched = Value::number(9);
        EXPECT_FALSE(vm_->dispatch_instance_callable_field(receiver, name, args, 2, 1, untouched)) << name;
        EXPECT_EQ(untouched.as_num(), 9.0) << name;
    }
    // No class record of that name, or not an instance at all.
    const Value stranger = Value::object(GC::allocate<GCInstance>("Q"));
    EXPECT_FALSE(vm_->dispatch_instance_callable_field(stranger, "f", args, 2, 1, slot));
    EXPECT_FALSE(vm_->dispatch_instance_callable_field(global("greet"), "f", args, 2, 1, slot));
    // Instances have no built-in methods.
    EXPECT_FALSE(call(receiver, "f", {}).handled);
}

}  // namespace
