/*
 * Picks a near match for a mistyped word. The suggestion function folds ASCII case on both sides,
 * asks the byte-exact distance function for a score, and keeps the lowest score within a limit set
 * by the word's length. Scores count bytes, so changing one multi-byte character can cost several
 * edits.
 */
#include "frontend/suggest.h"

#include <algorithm>
#include <cstdint>

namespace {

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace

int zevo_distance(std::string_view a, std::string_view b) {
    if (a.empty()) return static_cast<int>(b.size());
    if (b.empty()) return static_cast<int>(a.size());
    // Two rows only: memory is linear in the length of b.
    std::vector<int32_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int32_t>(j);
    for (size_t i = 0; i < a.size(); ++i) {
        cur[0] = static_cast<int32_t>(i + 1);
        for (size_t j = 0; j < b.size(); ++j) {
            const int32_t sub = prev[j] + (a[i] != b[j] ? 1 : 0);
            // Takes the cheapest of an insertion, a deletion or the diagonal step. "cat" against
            // "cut" adds 1 to the diagonal at the middle byte only, so the result is 1.
            cur[j + 1] = std::min(std::min(cur[j], prev[j + 1]) + 1, sub);
        }
        prev.swap(cur);
    }
    return prev[b.size()];
}

std::string zevo_suggest(std::string_view name, const std::vector<std::string>& candidates) {
    if (name.empty()) return "";
    const std::string lower = lowered(name);
    // Swapped neighbours cost 2, so "fro" does not suggest "for" under the limit of 1.
    const int threshold = name.size() < 4 ? 1 : (name.size() < 6 ? 2 : 3);
    const std::string* best = nullptr;
    int best_distance = 999;
    std::string cand_lower;
    for (const std::string& cand : candidates) {
        cand_lower.assign(cand);
        for (char& c : cand_lower) c = ascii_lower(c);
        const int d = zevo_distance(lower, cand_lower);
        if (d < best_distance && d <= threshold) {
            best = &cand;
            best_distance = d;
        }
    }
    return best ? *best : std::string();
}
