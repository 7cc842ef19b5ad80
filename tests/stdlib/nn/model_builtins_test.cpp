// nn_mlp's weights, drawn against libstdc++'s engine and distributions: one
// generator per call, a fresh normal object per layer (a spare left by an
// odd layer is dropped), He or Xavier chosen per layer under "auto".

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/json_io.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;

class NnMlp : public builtin_test::HeapTest {};

enum class Draw { he, xavier, zeros };

// Every layer's weights, row by row, as libstdc++ draws them.
std::vector<std::vector<double>> reference(const std::vector<std::size_t>& sizes, const std::vector<Draw>& draws,
                                           std::uint64_t seed) {
    std::mt19937_64 g(seed);
    std::vector<std::vector<double>> out;
    for (std::size_t l = 1; l < sizes.size(); ++l) {
        const double in = static_cast<double>(sizes[l - 1]), n = static_cast<double>(sizes[l]);
        std::vector<double> w(sizes[l] * sizes[l - 1], 0.0);
        if (draws[l - 1] == Draw::he) {
            std::normal_distribution<double> d(0.0, std::sqrt(2.0 / in));
            for (double& x : w) x = d(g);
        } else if (draws[l - 1] == Draw::xavier) {
            const double a = std::sqrt(6.0 / (in + n));
            std::uniform_real_distribution<double> d(-a, a);
            for (double& x : w) x = d(g);
        }
        out.push_back(std::move(w));
    }
    return out;
}

std::vector<std::vector<double>> weights_of(const Value& model) {
    std::vector<std::vector<double>> out;
    for (const Value& layer : model.as_dict()->entries.at("layers").as_array()->elements) {
        std::vector<double> flat;
        for (const Value& row : layer.as_dict()->entries.at("weights").as_array()->elements)
            for (const Value& w : row.as_array()->elements) flat.push_back(w.as_num());
        out.push_back(std::move(flat));
    }
    return out;
}

Value array_of(const std::vector<std::size_t>& sizes) {
    GCArray* a = GC::allocate<GCArray>();
    for (std::size_t s : sizes) a->elements.push_back(Value::number(static_cast<double>(s)));
    return Value::object(a);
}

TEST_F(NnMlp, WeightsFollowTheSchemeOfEachLayer) {
    struct Case {
        std::vector<std::size_t> sizes;
        const char* options;
        std::vector<Draw> draws;
        std::uint64_t seed;
    };
    const Case cases[] = {
        {{2, 4, 1}, "null", {Draw::he, Draw::xavier}, 42},
        // Odd layers of normals: 3 values leave a spare that layer 2 drops.
        {{1, 3, 3, 2}, R"({"init": "HE", "seed": 7})", {Draw::he, Draw::he, Draw::he}, 7},
        {{3, 5, 2}, R"({"activation": "Tanh", "seed": 0})", {Draw::xavier, Draw::xavier}, 0},
        {{3, 5, 1}, R"({"init": "xavier", "seed": 9007199254740991})", {Draw::xavier, Draw::xavier},
         9007199254740991ull},
        {{2, 3, 2}, R"({"task": "regression", "output_activation": "relu", "seed": 5})", {Draw::he, Draw::he}, 5},
        {{4, 3, 2}, R"({"init": "zeros", "seed": 1})", {Draw::zeros, Draw::zeros}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Value options = ZevoStd::JsonParser::parse_document(c.options, 1);
        const Value model = call("nn_mlp", {array_of(c.sizes), options});
        EXPECT_EQ(weights_of(model), reference(c.sizes, c.draws, c.seed));
        EXPECT_EQ(model.as_dict()->entries.at("seed").as_num(), static_cast<double>(c.seed));
        // The same call again gives the same weights.
        EXPECT_EQ(weights_of(call("nn_mlp", {array_of(c.sizes), options})), weights_of(model));
    }
}

}  // namespace
