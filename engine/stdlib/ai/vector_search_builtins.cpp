// Embeddings as plain script arrays: elements are read with Value::to_num,
// so no element is ever refused. Vectors of different lengths are compared
// on their common prefix.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/ai/vector_search.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// A zero vector is dissimilar to everything, itself included. A NaN from an
// infinite or NaN element is passed on; the result is not clamped.
inline double cosine_from_sums(double dot, double first_squares, double second_squares) noexcept {
    if (first_squares == 0.0 || second_squares == 0.0) return 0.0;
    return dot / (std::sqrt(first_squares) * std::sqrt(second_squares));
}

struct Hit {
    std::uint64_t index;
    double score;
    Value item;
};

// Score descending, then row order, NaN scores after every number. Indexes
// are distinct, so this is a strict total order and any sort gives what a
// stable sort by score alone gives for the numeric scores.
inline bool ranks_before(const Hit& a, const Hit& b) noexcept {
    const bool a_nan = a.score != a.score;
    const bool b_nan = b.score != b.score;
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && a.score != b.score) return a.score > b.score;
    return a.index < b.index;
}

// The query read once as numbers, with the sums of its squares for every
// prefix length. The prefix sums accumulate in element order, exactly as a
// pass over both vectors would, so scores are bit-identical to that pass.
class Query {
public:
    explicit Query(const GCArray* q) : values_(q->elements.size()), squares_(q->elements.size() + 1, 0.0) {
        double sum = 0.0;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            const double x = q->elements[i].to_num();
            values_[i] = x;
            sum += x * x;
            squares_[i + 1] = sum;
        }
    }

    // One pass over the common prefix of the query and the row, in place.
    // Meanwhile the cache lines of `next` (the row scored after this one)
    // are asked for, one per eight elements, so they arrive in time: rows
    // built by pushing lie scattered, where the hardware does not follow.
    double score(const GCArray* row, const Value* next, std::size_t next_count) const noexcept {
        const std::size_t n = std::min(values_.size(), row->elements.size());
        if (n == 0) return 0.0;
        const double* x = values_.data();
        const Value* y = row->elements.data();
        double dot = 0.0;
        double row_squares = 0.0;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            if (i < next_count) __builtin_prefetch(next + i);
            for (std::size_t j = i; j < i + 8; ++j) {
                const double b = y[j].to_num();
                dot += x[j] * b;
                row_squares += b * b;
            }
        }
        for (; i < n; ++i) {
            const double b = y[i].to_num();
            dot += x[i] * b;
            row_squares += b * b;
        }
        return cosine_from_sums(dot, squares_[n], row_squares);
    }

private:
    std::vector<double> values_;
    std::vector<double> squares_;
};

// The array object of a row, asked for two rows ahead. A hint only.
inline void prefetch_object(const Value& row) noexcept {
    if (row.is_obj()) __builtin_prefetch(row.as_obj());
}

[[noreturn, gnu::cold]] void bad_row(const char* self, std::uint64_t i, const std::string& middle, int line) {
    throw JitThrow(std::string(self) + "(): item " + std::to_string(i) + middle, line);
}

// The embedding of row i: the row itself, or the array under field.
const GCArray* row_embedding(const char* self, const Value& row, std::uint64_t i, const std::string& field, int line) {
    if (row.is_arr()) return row.as_array();
    if (!row.is_dict()) bad_row(self, i, " must be an embedding array or dict", line);
    const auto& entries = row.as_dict()->entries;
    const auto it = entries.find(field);
    if (it == entries.end()) bad_row(self, i, " missing '" + field + "' embedding", line);
    if (!it->second.is_arr()) bad_row(self, i, " field '" + field + "' must be an array", line);
    return it->second.as_array();
}

Value hit_dict(const Hit& hit) {
    GCDict* out = GC::allocate<GCDict>();
    out->entries["index"] = Value::number(static_cast<double>(hit.index));
    out->entries["score"] = Value::number(hit.score);
    out->entries["item"] = hit.item;
    return Value::object(out);
}

constexpr BuiltinEntry kEntries[] = {
    named<"vector_cosine", b_vector_cosine, 2, 2>("vector_cosine(a, b)",
        "Returns the cosine similarity of two numeric vectors."),
    alias<"vec_cosine", "vector_cosine", b_vector_cosine, 2, 2>(),
    named<"vector_normalize", b_vector_normalize, 1, 1>("vector_normalize(vector)",
        "Returns a numeric vector scaled to unit length."),
    alias<"vec_normalize", "vector_normalize", b_vector_normalize, 1, 1>(),
    named<"vector_search", b_vector_search>("vector_search(query, rows, [k], [field])",
        "Ranks embedding arrays or dictionaries by cosine similarity."),
    alias<"embedding_search", "vector_search", b_vector_search>(),
};

}  // namespace

Value b_vector_cosine(const char* self, const Value* args, int, int line) {
    const GCArray* a = need_arr(self, args[0], 0, line);
    const GCArray* b = need_arr(self, args[1], 1, line);
    const std::size_t n = std::min(a->elements.size(), b->elements.size());
    if (n == 0) return Value::number(0.0);
    double dot = 0.0;
    double a_squares = 0.0;
    double b_squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a->elements[i].to_num();
        const double y = b->elements[i].to_num();
        dot += x * y;
        a_squares += x * x;
        b_squares += y * y;
    }
    return Value::number(cosine_from_sums(dot, a_squares, b_squares));
}

Value b_vector_normalize(const char* self, const Value* args, int, int line) {
    const GCArray* v = need_arr(self, args[0], 0, line);
    double squares = 0.0;
    for (const Value& e : v->elements) {
        const double x = e.to_num();
        squares += x * x;
    }
    const double norm = std::sqrt(squares);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(v->elements.size());
    for (const Value& e : v->elements) out->elements.push_back(Value::number(norm == 0.0 ? 0.0 : e.to_num() / norm));
    return Value::object(out);
}

Value b_vector_search(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 2, 4, line);
    const GCArray* query = need_arr(self, args[0], 0, line);
    const GCArray* rows = need_arr(self, args[1], 1, line);
    const std::size_t n = rows->elements.size();
    const std::int64_t k =
        argc >= 3 ? vector_search_k(need_num(self, args[2], 2, line)) : static_cast<std::int64_t>(n);
    const std::string field = argc == 4 ? need_str(self, args[3], 3, line) : std::string("embedding");
    if (k < 0) throw JitThrow(std::string(self) + "(): k must be non-negative", line);
    if (field.empty()) throw JitThrow(std::string(self) + "(): field must not be empty", line);

    // Every row is checked and scored, even when k is 0.
    const Query q(query);
    std::vector<Hit> hits;
    hits.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 < n) prefetch_object(rows->elements[i + 2]);
        const Value* next = nullptr;
        std::size_t next_count = 0;
        if (i + 1 < n && rows->elements[i + 1].is_arr()) {
            const auto& e = rows->elements[i + 1].as_array()->elements;
            next = e.data();
            next_count = e.size();
        }
        const Value& row = rows->elements[i];
        hits.push_back({i, q.score(row_embedding(self, row, i, field, line), next, next_count), row});
    }

    // A small k selects the best hits instead of ordering every row.
    const std::size_t m = std::min(static_cast<std::size_t>(k), n);
    if (m < n / 4) {
        std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(m), hits.end(), ranks_before);
    } else {
        std::sort(hits.begin(), hits.end(), ranks_before);
    }
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(m);
    for (std::size_t i = 0; i < m; ++i) out->elements.push_back(hit_dict(hits[i]));
    return Value::object(out);
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> vector_search_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
