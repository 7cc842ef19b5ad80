/*
 * Checks the ordering that collections use for values of mixed kinds, and the text form used for
 * keys. Values of different kinds are ordered by the name of their type, and values of one kind by
 * a rule of that kind. One table fixes single pairs in both directions, another fixes key texts,
 * and the last test tries the laws of the order on every triple of a mixed sample. That test also
 * holds the direct comparison and the precomputed sort keys to the same answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "collection_test_util.h"
#include "stdlib/collections/value_order.h"
#include "stdlib/data/schema.h"
#include "stdlib/autograd/tensor_object.h"

namespace {

using namespace collection_test;
using ZevoStd::collection_key_text;
using ZevoStd::collection_value_less;

class ValueOrder : public HeapTest {};

TEST_F(ValueOrder, PairsAcrossAndWithinKinds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Value a, b;
        bool a_before_b, b_before_a;
    };
    Value same_json_1 = arr({num(1)});
    Value same_json_2 = arr({num(1)});
    // Both flags false means that the two values tie. NaN sorts after the other numbers, even
    // 1e308, and ties with itself. Strings go by unsigned bytes, so "B" comes before "a" and the
    // byte C3 after "z". Arrays compare as text: "[10]" is less than "[9]" because '1' is less
    // than '9'.
    const Case cases[] = {
        {num(1), num(2), true, false},
        {num(0.0), num(-0.0), false, false},
        {num(nan), num(nan), false, false},
        {num(1e308), num(nan), true, false},
        {num(-INFINITY), num(nan), true, false},
        {str("a"), str("b"), true, false},
        {str("ab"), str("a"), false, true},
        {str("B"), str("a"), true, false},
        {str("\xC3\xA9"), str("z"), false, true},
        {str(""), str(""), false, false},
        {boolean(false), boolean(true), true, false},
        {nil(), nil(), false, false},
        {nil(), num(-1e9), true, false},
        {num(5), str(""), true, false},
        {arr({}), boolean(false), true, false},
        {boolean(true), dict({}), true, false},
        {dict({{"a", num(1)}}), nil(), true, false},
        {num(nan), str("x"), true, false},
        {same_json_1, same_json_2, false, false},
        {arr({num(1)}), arr({num(2)}), true, false},
        {arr({num(10)}), arr({num(9)}), true, false},  // by JSON text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collection_value_less(c.a, c.b), c.a_before_b) << c.a.to_str() << " < " << c.b.to_str();
        EXPECT_EQ(collection_value_less(c.b, c.a), c.b_before_a) << c.b.to_str() << " < " << c.a.to_str();
    }
}

TEST_F(ValueOrder, KeyTexts) {
    GCArray* self = GC::allocate<GCArray>();
    self->elements.push_back(Value::object(self));
    struct Case {
        Value v;
        std::string text;
    };
    // A string at the top level stands for itself without quotes, but inside an array it is
    // written as JSON, and there nil becomes null. An array that contains itself has no finite
    // JSON text, so its display text is used.
    const Case cases[] = {
        {nil(), "nil"},
        {str("x y"), "x y"},
        {num(3), "3"},
        {num(2.5), "2.5"},
        {boolean(true), "true"},
        {arr({num(1), str("a"), nil()}), "[1,\"a\",null]"},
        {dict({{"k", arr({})}}), "{\"k\":[]}"},
        {Value::object(self), Value::object(self).to_str()},
    };
    for (const auto& c : cases) EXPECT_EQ(collection_key_text(c.v), c.text);
}

// The order must be a strict weak order over any mix, or the standard sorts
// may read outside the range. Checks irreflexivity, asymmetry, transitivity
// and transitivity of equivalence over every triple of a varied sample.
TEST_F(ValueOrder, IsStrictWeakOrderOverMixedValues) {
    GCArray* self = GC::allocate<GCArray>();
    self->elements.push_back(Value::object(self));
    // The sample is rich in ties and near ties: two NaNs with different bits, both zeros, nil
    // twice, equal arrays in separate objects, and strings that look like other kinds, such as
    // "1", "nil" and "true".
    const std::vector<Value> vals = {
        num(1), num(-1), num(0.0), num(-0.0), num(NAN), Value::from_bits(0x7ff8000000000123ull), num(INFINITY),
        num(2.5), str(""), str("1"), str("a"), str("B"), str("nil"), str("true"), nil(), nil(), boolean(true),
        boolean(false), arr({}), arr({num(1)}), arr({num(1)}), arr({str("1")}), dict({}), dict({{"a", nil()}}),
        Value::object(self), Value::object(GC::allocate<GCClosure>("f")), Value::object(GC::allocate<GCClosure>("g")),
        Value::object(GC::allocate<GCInstance>("P")), Value::object(GC::allocate<GCTensor>())};
    auto lt = [](Value a, Value b) { return collection_value_less(a, b); };
    for (Value a : vals) {
        for (Value b : vals) {
            const std::string ta = ZevoStd::schema_type_name(a), tb = ZevoStd::schema_type_name(b);
            // Across kinds the type name alone decides, whatever the values are.
            if (ta != tb) {
                EXPECT_EQ(lt(a, b), ta < tb) << ta << " / " << tb;
            }
            // Sorting by prepared keys must give the same order as comparing the values directly,
            // ties included.
            EXPECT_EQ(ZevoStd::collection_sort_key_less(ZevoStd::collection_sort_key(a), ZevoStd::collection_sort_key(b)),
                      lt(a, b))
                << a.to_str() << " / " << b.to_str();
        }
    }
    // Two values are equivalent when neither is less. This has to carry over from pair to pair: if
    // NaN tied with every number, 1 and 2 would both be equivalent to NaN although 1 is less than
    // 2.
    auto eqv = [&](Value a, Value b) { return !lt(a, b) && !lt(b, a); };
    for (Value a : vals) {
        EXPECT_FALSE(lt(a, a));
        for (Value b : vals) {
            EXPECT_FALSE(lt(a, b) && lt(b, a));
            for (Value c : vals) {
                if (lt(a, b) && lt(b, c)) {
                    EXPECT_TRUE(lt(a, c)) << a.to_str() << b.to_str() << c.to_str();
                }
                if (eqv(a, b) && eqv(b, c)) {
                    EXPECT_TRUE(eqv(a, c)) << a.to_str() << b.to_str() << c.to_str();
                }
            }
        }
    }
}

}  // namespace
