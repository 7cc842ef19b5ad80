#pragma once
// Cosine similarity, unit scaling and ranked search over embeddings held as
// plain script arrays. vector_search is exposed because the retrieval
// builtins call it directly and let its errors name it.

#include <cstdint>

#include "vm/value.h"

namespace ZevoStd {

// A search's k: truncated toward zero to 32 bits, with NaN and values out of
// that range turned into the most negative one, which the search refuses.
inline std::int32_t vector_search_k(double d) noexcept {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(d);
}

Value b_vector_cosine(const char* self, const Value* args, int argc, int line);
Value b_vector_normalize(const char* self, const Value* args, int argc, int line);
Value b_vector_search(const char* self, const Value* args, int argc, int line);

}  // namespace ZevoStd
