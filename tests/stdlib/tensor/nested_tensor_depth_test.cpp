// Nested-array tensor walks on an array nested 200,000 deep: each fails
// with its own message instead of overflowing the machine stack. Built
// here rather than in a script, where a loop that deep is slow under the
// collector stress run.

#include <gtest/gtest.h>

#include <string>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "vm/objects.h"

namespace {

using builtin_test::error_of;

class NestedTensorDepth : public builtin_test::HeapTest {};

Value nested(int depth) {
    Value v = Value::number(1);
    for (int i = 0; i < depth; ++i) {
        GCArray* a = GC::allocate<GCArray>();
        a->elements.push_back(v);
        v = Value::object(a);
    }
    return v;
}

TEST_F(NestedTensorDepth, EveryWalkRefusesDeepNesting) {
    const Value deep = nested(200000);
    const Value one = Value::number(1);
    struct Case {
        const char* builtin;
        std::initializer_list<Value> args;
        const char* reported;
    };
    const Case cases[] = {
        {"tensor_shape", {deep}, "tensor_shape"},       {"tensor_flatten", {deep}, "tensor_flatten"},
        {"tensor_add", {deep, one}, "tensor_add"},      {"tensor_mul", {one, deep}, "tensor_mul"},
        {"tensor_add", {deep, deep}, "tensor_add"},     {"tensor_sum", {deep}, "tensor_sum"},
        {"tensor_mean", {deep}, "tensor_mean"},         {"tensor_variance", {deep}, "tensor_variance"},
        {"tensor_std", {deep}, "tensor_variance"},      {"tensor_min", {deep}, "tensor_min"},
        {"tensor_max", {deep}, "tensor_max"},           {"tensor_argmin", {deep}, "tensor_argmin"},
        {"tensor_argmax", {deep}, "tensor_argmax"},     {"tensor_zscore", {deep}, "tensor_zscore"},
        {"tensor_softmax", {deep}, "tensor_softmax"},   {"tensor_clip", {deep, one, one}, "tensor_clip"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.builtin, c.args), std::string(c.reported) + "(): tensor nesting is too deep") << c.builtin;
    }
}

// The bound is the one of value display: 1000 array levels pass.
TEST_F(NestedTensorDepth, ThousandLevelsPass) {
    EXPECT_EQ(error_of("tensor_sum", {nested(1000)}), "");
    EXPECT_EQ(error_of("tensor_softmax", {nested(1000)}), "");
    EXPECT_EQ(error_of("tensor_sum", {nested(1001)}), "tensor_sum(): tensor nesting is too deep");
}

}  // namespace
