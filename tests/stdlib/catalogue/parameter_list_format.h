#pragma once
// The spacing rule that builtin labels and member signatures share.

#include <cstddef>
#include <string_view>

namespace zevo_test {

// True when the text inside a call's parentheses has no blank at either
// end, no empty piece, and exactly one blank after every comma.
inline bool well_spaced_parameter_list(std::string_view inner) {
    if (!inner.empty() && (inner.front() == ' ' || inner.back() == ' ')) return false;
    for (std::size_t i = inner.find(','); i != std::string_view::npos; i = inner.find(',', i + 1)) {
        if (i + 2 >= inner.size() || inner[i + 1] != ' ' || inner[i + 2] == ' ' || inner[i + 2] == ',') return false;
    }
    return true;
}

}  // namespace zevo_test
