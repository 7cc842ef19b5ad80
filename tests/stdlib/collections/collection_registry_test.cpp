// Every name of the array, dictionary, set and stream builtins is registered,
// and each further name reaches the very function of its own name.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "stdlib/core/registry.h"

namespace {

// The views point at string literals, which live as long as the program, so the table owns no
// text.
struct Names {
    std::string_view own;
    std::vector<std::string_view> further;
};

// The test walks this table and not the registry, so a new builtin or alias is covered only once
// it is entered here. A row with empty braces still checks that its name is registered.
const Names kNames[] = {
    {"push", {}},
    {"pop", {}},
    {"length", {"array_len", "array_length", "array_size", "string_len", "string_length", "string_size"}},
    {"contains", {"string_contains"}},
    {"sort", {}},
    {"sort_by", {"array_sort_by"}},
    {"reverse", {}},
    {"slice", {"string_slice", "string_sub"}},
    {"concat", {}},
    {"clone", {}},
    {"array_sum", {}},
    {"array_avg", {}},
    {"array_min", {}},
    {"array_max", {}},
    {"array_unique", {}},
    {"array_flatten", {}},
    {"array_range", {}},
    {"array_chunk", {}},
    {"array_zip", {}},
    {"array_repeat", {}},
    {"pluck", {"array_pluck"}},
    {"group_by", {"array_group_by"}},
    {"count_by", {"array_count_by"}},
    {"dict_keys", {}},
    {"dict_values", {}},
    {"dict_items", {}},
    {"dict_merge", {}},
    {"dict_pick", {}},
    {"dict_omit", {}},
    {"set_union", {}},
    {"set_intersection", {}},
    {"set_difference", {}},
    {"set_symmetric_difference", {}},
    {"set_is_subset", {}},
    {"set_is_superset", {}},
    {"stream_from", {}},
    {"stream_next", {}},
    {"stream_count", {}},
    {"stream_take", {}},
    {"stream_skip", {}},
    {"stream_collect", {}},
    {"stream_batch", {}},
    {"stream_window", {}},
    {"stream_map", {}},
    {"stream_filter", {}},
    {"stream_join", {}},
    {"stream_sum", {}},
    {"stream_avg", {}},
    {"stream_lines", {}},
};

TEST(CollectionRegistry, EveryNameAndFurtherName) {
    for (const auto& n : kNames) {
        ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(n.own);
        // The assertion has to come before the aliases are compared: if the main name and an alias
        // were both unknown, two null pointers would be equal and the aliases would seem right.
        // Comparing function pointers, not results, proves that an alias has no separate
        // implementation that could drift away.
        ASSERT_NE(fn, nullptr) << n.own;
        for (std::string_view alias : n.further) EXPECT_EQ(ZevoStd::find_builtin(alias), fn) << alias;
    }
}

}  // namespace
