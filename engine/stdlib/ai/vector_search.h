#pragma once
// Cosine similarity, unit scaling and ranked search over embeddings held as
// plain script arrays. vector_search is exposed because the retrieval
// builtins call it directly and let its errors name it.

#include "vm/value.h"

namespace ZevoStd {

Value b_vector_cosine(const Value* args, int argc, int line);
Value b_vector_normalize(const Value* args, int argc, int line);
Value b_vector_search(const Value* args, int argc, int line);

}  // namespace ZevoStd
