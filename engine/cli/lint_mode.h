// The linter (--lint): fixed line patterns with a little state carried from
// line to line (block depth, tracked variable names).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "cli/options.h"

namespace zevo::cli {

// Warnings in the high 32 bits, errors in the low 32 bits.
std::uint64_t lint_source_file(const std::filesystem::path& path);

// True when `text` holds some name of `names` as a whole word.
bool mentions_tracked_name(const std::unordered_set<std::string>& names, std::string_view text);

// Returns the exit status.
int run_lint_mode(const EngineOptions& opts);

}  // namespace zevo::cli
