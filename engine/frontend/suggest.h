// Did-you-mean: picks the closest valid name by edit distance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Levenshtein distance between two byte strings (insert, delete, substitute
// one byte, each costing 1). Byte-exact: no case folding.
int zevo_distance(std::string_view a, std::string_view b);

// The closest candidate (spelled as given) ignoring ASCII case, or "" when
// name is empty, candidates is empty or nothing is close enough. The allowed
// distance is 1 for names shorter than 4 bytes, 2 for 4-5 bytes, 3 otherwise;
// on ties the earliest candidate wins. A candidate equal to name is returned
// like any other, so callers that want a different word must compare.
std::string zevo_suggest(std::string_view name, const std::vector<std::string>& candidates);
