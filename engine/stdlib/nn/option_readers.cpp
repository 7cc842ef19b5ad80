/*
 * Looks up one option, decides whether it counts as set, then checks its type and range before
 * handing back a native value. The typed readers go through set_option, with the integer reader
 * building on the number reader, and a wrong value leaves through fail as a JitThrow. Nothing is
 * stored between calls.
 */
#include "stdlib/nn/option_readers.h"

#include <cmath>
#include <cstdio>

#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

[[noreturn, gnu::cold]] void fail(const char* name, const char* key, const std::string& what, int line) {
    std::string message = name;
    message += "(): option ";
    message += key;
    message += what;
    throw JitThrow(std::move(message), line);
}

// The longest finite double in this form takes a sign, 309 digits, a point and 6 decimals, 317
// characters, so 512 bytes hold it with the terminator.
std::string fixed(double v) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

// The value of a set option, or null when unset.
const Value* set_option(const GCDict* options, const char* key) {
    // nn_dict_get dereferences the dictionary, so null has to be caught first.
    if (!options) return nullptr;
    const Value* v = nn_dict_get(options, key);
    return v && !v->is_nil() ? v : nullptr;
}

}  // namespace

const Value* nn_dict_get(const GCDict* dict, const char* key) {
    auto it = dict->entries.find(key);
    return it == dict->entries.end() ? nullptr : &it->second;
}

bool nn_option_bool(const char* name, const GCDict* options, const char* key, bool fallback, int line) {
    const Value* v = set_option(options, key);
    if (!v) return fallback;
    if (!v->is_bool()) fail(name, key, " must be a bool", line);
    return v->as_bool();
}

double nn_option_number(const char* name, const GCDict* options, const char* key, double fallback,
                        double minimum, double maximum, int line) {
    const Value* v = set_option(options, key);
    if (!v) return fallback;
    // NaN compares false with both bounds and would pass the range test below, so finiteness is
    // settled first.
    if (!v->is_num() || !std::isfinite(v->as_num())) fail(name, key, " must be a finite number", line);
    const double d = v->as_num();
    if (d < minimum || d > maximum) fail(name, key, " must be between " + fixed(minimum) + " and " + fixed(maximum), line);
    return d;
}

uint64_t nn_option_integer(const char* name, const GCDict* options, const char* key, uint64_t fallback,
                           uint64_t minimum, uint64_t maximum, int line) {
    const double d = nn_option_number(name, options, key, static_cast<double>(fallback), static_cast<double>(minimum),
                                      static_cast<double>(maximum), line);
    // Range is judged before wholeness: with bounds 1 and 10, 2.5 gets here and fails, while 10.5
    // has already failed as out of range.
    if (std::floor(d) != d) fail(name, key, " must be an integer", line);
    // d is finite, whole and within bounds that are at most 2^53 - 1; -0.0 gives 0.
    return d <= 0 ? 0 : static_cast<uint64_t>(d);
}

std::string nn_option_string(const char* name, const GCDict* options, const char* key,
                             const std::string& fallback, int line) {
    const Value* v = set_option(options, key);
    if (!v) return fallback;
    if (!v->is_str()) fail(name, key, " must be a string", line);
    // A script's "ReLU" comes back as "relu", so code comparing the result needs lower-case
    // spellings.
    return nn_ascii_lower(v->as_string()->str);
}

std::string nn_ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace ZevoStd
