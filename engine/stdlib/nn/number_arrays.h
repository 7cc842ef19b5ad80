#pragma once
// Reading script arrays of finite numbers into native vectors, the one loop
// behind model rows, biases and inputs.

#include <cstddef>
#include <string>
#include <vector>

#include "stdlib/nn/nn_errors.h"
#include "vm/objects.h"
#include "vm/value.h"

namespace ZevoStd {

// Appends the numbers of array v to out. label() names v in messages and
// runs only when one is needed, so the hot path builds no strings. expected
// 0 accepts any length.
template <class Label>
void nn_read_numbers(const char* name, const Value& v, const Label& label, std::size_t expected,
                     std::vector<double>& out, int line) {
    if (!v.is_arr()) nn_fail(name, label() + " must be an array", line);
    const ArrayElements& items = v.as_array()->elements;
    if (expected != 0 && items.size() != expected)
        nn_fail(name,
                label() + " has " + std::to_string(items.size()) + " value(s), expected " + std::to_string(expected),
                line);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!nn_is_finite_number(items[i])) [[unlikely]]
            nn_fail(name, label() + "[" + std::to_string(i) + "] must be a finite number", line);
        out.push_back(items[i].as_num());
    }
}

}  // namespace ZevoStd
