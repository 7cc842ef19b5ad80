/*
 * Joins builtin name and reason into one message and throws it with the given line.
 */
#include "stdlib/nn/nn_errors.h"

#include <string>
#include <utility>

#include "vm/jit_throw.h"

namespace ZevoStd {

void nn_fail(const char* name, std::string_view what, int line) {
    std::string message = name;
    message += "(): ";
    message += what;
    throw JitThrow(std::move(message), line);
}

}  // namespace ZevoStd
