#pragma once
// The members of `dataset` that completion shows, in its order. Each calls
// dataset_<member>, so the rows name no builtin.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kDataset = std::to_array<ModuleMember>({
    {"pack_text", "", "dataset.pack_text(source, tokenizer, path, [options])"},
    {"open", "", "dataset.open(path, [options])"},
    {"next", "", "dataset.next(loader)"},
    {"reset", "", "dataset.reset(loader, [epoch])"},
    {"close", "", "dataset.close(loader)"},
    {"info", "", "dataset.info(loader)"},
});

}  // namespace ZevoStd::members
