#pragma once
// The members of `tokenizer` that completion shows, in its order. Each calls
// tokenizer_<member>, so the rows name no builtin.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kTokenizer = std::to_array<ModuleMember>({
    {"byte", "", "tokenizer.byte([options])"},
    {"encode", "", "tokenizer.encode(tokenizer, text, [options])"},
    {"decode", "", "tokenizer.decode(tokenizer, ids, [options])"},
    {"info", "", "tokenizer.info(tokenizer)"},
    {"save", "", "tokenizer.save(tokenizer, path)"},
    {"load", "", "tokenizer.load(path)"},
});

}  // namespace ZevoStd::members
