// random, random_int, random_float, random_bool, random_choice,
// random_shuffle, random_bytes, random_seed and uuid_v4 on the seeded
// generator; crypto_random_bytes and crypto_random_hex on the OS source.
//
// Every argument check comes before the first draw, so a failed call leaves
// the generator's sequence where it was.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vm/gc.h"
#include "platform/os_random.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/random_engine.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Implements the script-level random functions over two separate sources. The seeded functions
// check their arguments, fetch the one engine from rng() and take their numbers from it, so they
// all advance the same sequence and a seed affects every later call. The crypto functions fill a
// byte string from the OS and never touch that engine. The engine is itself created from OS random
// words on first use, and the table of entries ties the functions to their script names.
constexpr std::int64_t kMaxByteCount = 1048576;

// Truncation toward zero where anything outside the int64 range reads as
// INT64_MIN (the callers' range checks then refuse it). d is finite here.
std::int64_t trunc_to_i64_or_min(double d) noexcept {
    d = std::trunc(d);
    // The negated test also catches NaN. The upper bound is exclusive because 2^63 has no int64
    // form, while -2^63 does.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

// what carries its own "(): " prefix, so the message reads as the function name followed directly
// by the text.
[[noreturn, gnu::cold]] void fail(const char* name, const char* what, int line) {
    throw JitThrow(std::string(name) + what, line);
}

// min plus a uniform draw from [min, max]; the span may be the full 2^64.
double draw_between(RandomEngine& e, std::int64_t lo, std::int64_t hi) {
    // Unsigned arithmetic avoids signed overflow when the ends lie far apart. For lo = -3 and hi =
    // 3 the span is 7, and a draw of 5 gives 2. A span of 2^64 wraps to 0, which index_draw cannot
    // take, so the raw draw serves as the offset.
    const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
    const std::uint64_t r = span == 0 ? raw_draw(e) : index_draw(e, span);
    return static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + r));
}

// One argument draws from 0 up to but excluding max; two arguments include both ends. Fractions
// are cut off first, so random(2.9) yields 0 or 1 and random(0.5) is refused.
Value b_random(const char* self, const Value* args, int argc, int line) {
    if (argc == 0) return Value::number(unit_draw(rng()));
    if (argc == 1) {
        const double max = need_num(self, args[0], 0, line);
        if (!std::isfinite(max)) fail(self, "(): max must be finite", line);
        const std::int64_t n = trunc_to_i64_or_min(max);
        if (n < 1) fail(self, "(): max must be positive", line);
        return Value::number(static_cast<double>(index_draw(rng(), static_cast<std::uint64_t>(n))));
    }
    const double min = need_num(self, args[0], 0, line);
    const double max = need_num(self, args[1], 1, line);
    if (!std::isfinite(min) || !std::isfinite(max)) fail(self, "(): min and max must be finite", line);
    const std::int64_t lo = trunc_to_i64_or_min(min), hi = trunc_to_i64_or_min(max);
    if (hi < lo) fail(self, "(): max must be greater than or equal to min", line);
    return Value::number(draw_between(rng(), lo, hi));
}

// Has the same ranges as b_random but refuses fractional arguments instead of truncating them.
Value b_random_int(const char* self, const Value* args, int argc, int line) {
    if (argc == 1) {
        const std::int64_t n = random_integral_arg(self, args[0], 0, line);
        if (n < 1) fail(self, "(): max must be positive", line);
        return Value::number(static_cast<double>(index_draw(rng(), static_cast<std::uint64_t>(n))));
    }
    const std::int64_t lo = random_integral_arg(self, args[0], 0, line);
    const std::int64_t hi = random_integral_arg(self, args[1], 1, line);
    if (hi < lo) fail(self, "(): max must be greater than or equal to min", line);
    return Value::number(draw_between(rng(), lo, hi));
}

// Without arguments the range is 0 to 1. A single argument replaces only the upper end, so a
// negative one fails the low > high test.
Value b_random_float(const char* self, const Value* args, int argc, int line) {
    double low = 0, high = 1;
    if (argc == 1) {
        high = need_num(self, args[0], 0, line);
    } else if (argc == 2) {
        low = need_num(self, args[0], 0, line);
        high = need_num(self, args[1], 1, line);
    }
    if (!std::isfinite(high) || !std::isfinite(low) || low > high) {
        fail(self, "(): max must be greater than or equal to min", line);
    }
    const double u = unit_draw(rng());
    const double width = high - low;
    // A range wider than the largest double would give inf or NaN; weighting
    // the two ends keeps such a result inside the range.
    if (std::isinf(width)) return Value::number(low * (1 - u) + high * u);
    return Value::number(low + u * width);
}

Value b_random_bool(const char* self, const Value* args, int argc, int line) {
    const double p = argc == 0 ? 0.5 : need_num(self, args[0], 0, line);
    if (!std::isfinite(p) || p < 0 || p > 1) fail(self, "(): probability must be between 0 and 1", line);
    // unit_draw lies in [0, 1), so a probability of 0 is never true and 1 is always true. A draw
    // is taken in those cases as well, which keeps the sequence position independent of p.
    return Value::boolean(unit_draw(rng()) < p);
}

Value b_random_choice(const char* self, const Value* args, int, int line) {
    const auto& elements = need_arr(self, args[0], 0, line)->elements;
    // index_draw needs a bound of at least 1, so the empty array has to be refused before the
    // draw.
    if (elements.empty()) fail(self, "(): array must not be empty", line);
    return elements[index_draw(rng(), elements.size())];
}

// Forward Fisher-Yates; while n * n fits in 64 bits, one draw below
// (i + 1)(i + 2) places two positions at once.
void shuffle(RandomEngine& e, ArrayElements& v) {
    const std::uint64_t n = v.size();
    if (n < 2) return;
    // Below this limit i + 2 <= n holds in the paired loop, so the product is at most n(n - 1) and
    // fits in 64 bits. Longer arrays use one draw per position.
    if (n > UINT32_MAX) {
        for (std::uint64_t i = 1; i < n; ++i) std::swap(v[i], v[index_draw(e, i + 1)]);
        return;
    }
    std::uint64_t i = 1;
    // Positions 1 to n - 1 need placing, which is an odd number when n is even. Placing position 1
    // alone leaves whole pairs for the loop.
    if (n % 2 == 0) {
        std::swap(v[1], v[index_draw(e, 2)]);
        i = 2;
    }
    for (; i + 1 < n; i += 2) {
        // One draw yields two independent indexes. For i = 2 it lies below 12: the quotient by 4
        // is 0 to 2, for position 2, and the remainder is 0 to 3, for position 3. A draw of 7
        // gives 1 and 3. The two swaps must run in this order, since the second may move what the
        // first placed.
        const std::uint64_t r = index_draw(e, (i + 1) * (i + 2));
        std::swap(v[i], v[r / (i + 2)]);
        std::swap(v[i + 1], v[r % (i + 2)]);
    }
}

// Shuffles a copy of the element list, so the source array keeps its order. Arrays with fewer than
// two elements consume no draw.
Value b_random_shuffle(const char* self, const Value* args, int, int line) {
    const GCArray* source = need_arr(self, args[0], 0, line);
    RandomEngine& e = rng();
    GCArray* out = GC::allocate<GCArray>();
    out->elements = source->elements;
    shuffle(e, out->elements);
    return Value::object(out);
}

// Shared by the seeded and the OS byte functions. A whole number beyond the int64 range arrives as
// INT64_MIN and is refused as negative.
std::int64_t need_byte_count(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    const std::int64_t n = random_integral_arg(name, args[0], 0, line);
    if (n < 0) fail(name, "(): count must be non-negative", line);
    if (n > kMaxByteCount) fail(name, "(): count exceeds 1048576", line);
    return n;
}

Value b_random_bytes(const char* self, const Value* args, int argc, int line) {
    const std::int64_t n = need_byte_count(self, args, argc, line);
    RandomEngine& e = rng();
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(static_cast<std::size_t>(n));
    // Each byte costs a full 64-bit draw of which the top 8 bits are kept, so random_bytes(4)
    // advances the sequence by four draws.
    for (std::int64_t i = 0; i < n; ++i) out->elements.push_back(Value::number(byte_draw(e)));
    return Value::object(out);
}

Value b_random_seed(const char* self, const Value* args, int, int line) {
    const std::int64_t seed = random_integral_arg(self, args[0], 0, line);
    if (seed < 0) fail(self, "(): seed must be non-negative", line);
    // Restarts the shared engine in place, so all seeded functions, uuid_v4 included, repeat their
    // results after the same seed and the same calls.
    rng().g.seed(static_cast<std::uint64_t>(seed));
    return Value::number(static_cast<double>(seed));
}

constexpr char kHexDigits[] = "0123456789abcdef";

Value b_uuid_v4(const char* self, const Value* args, int argc, int line) {
    (void)args;
    need_args(self, argc, 0, 0, line);
    RandomEngine& e = rng();
    unsigned char b[16];
    for (unsigned char& byte : b) byte = static_cast<unsigned char>(byte_draw(e));
    // Fixes the version and variant bits and keeps the other bits random: 0xAB in byte 6 becomes
    // 0x4B, and 0xFF in byte 8 becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits
        // and 4 hyphens fill the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHexDigits[b[i] >> 4];
        out += kHexDigits[b[i] & 15];
    }
    return Value::string(std::move(out));
}

// Returns exactly n bytes or throws; an empty error string means success. A partly filled buffer
// is therefore never handed back.
std::string os_bytes(const char* name, std::int64_t n, int line) {
    std::string bytes(static_cast<std::size_t>(n), '\0');
    const std::string error = zevo_os_random_bytes(bytes.data(), bytes.size());
    if (!error.empty()) throw JitThrow(std::string(name) + "(): OS random source failed: " + error, line);
    return bytes;
}

Value b_crypto_random_bytes(const char* self, const Value* args, int argc, int line) {
    const std::string bytes = os_bytes(self, need_byte_count(self, args, argc, line), line);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(bytes.size());
    // The cast to unsigned char keeps values in 0 to 255. Where char is signed, 0xFF would
    // otherwise become -1.
    for (char c : bytes) out->elements.push_back(Value::number(static_cast<unsigned char>(c)));
    return Value::object(out);
}

Value b_crypto_random_hex(const char* self, const Value* args, int argc, int line) {
    const std::string bytes = os_bytes(self, need_byte_count(self, args, argc, line), line);
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Byte i fills characters 2i and 2i + 1, high half first, so 0xAF gives "af" and the text
        // is twice as long as count.
        out[2 * i] = kHexDigits[c >> 4];
        out[2 * i + 1] = kHexDigits[c & 15];
    }
    return Value::string(std::move(out));
}

// The two numbers in an entry are its argument bounds. Functions such as b_random_choice read
// args[0] without checking argc and rely on them; functions whose entry has no numbers call
// need_args themselves.
constexpr BuiltinEntry kEntries[] = {
    named<"random", b_random, 0, 2>(),
    named<"random_int", b_random_int, 1, 2>("random_int(max) | random_int(min, max)",
        "Returns an integer from the runtime RNG."),
    named<"random_float", b_random_float, 0, 2>("random_float([max]) | random_float(min, max)",
        "Returns a floating-point random number."),
    named<"random_bool", b_random_bool, 0, 1>("random_bool([probability])",
        "Returns true with the given probability, 0.5 by default."),
    named<"random_choice", b_random_choice, 1, 1>("random_choice(array)",
        "Returns one randomly chosen element of an array."),
    named<"random_shuffle", b_random_shuffle, 1, 1>("random_shuffle(array)",
        "Returns a shuffled shallow copy of an array."),
    named<"random_bytes", b_random_bytes>("random_bytes(count)",
        "Returns count random byte values from the runtime RNG."),
    named<"random_seed", b_random_seed, 1, 1>("random_seed(seed)",
        "Seeds the runtime RNG for a repeatable sequence."),
    named<"uuid_v4", b_uuid_v4>("uuid_v4()",
        "Returns a random RFC 4122 version 4 UUID."),
    alias<"uuid", "uuid_v4", b_uuid_v4>("uuid()",
        "Alias for uuid_v4."),
    named<"crypto_random_bytes", b_crypto_random_bytes>("crypto_random_bytes(count)",
        "Returns count bytes from the operating system's secure random source."),
    alias<"secure_random_bytes", "crypto_random_bytes", b_crypto_random_bytes>("secure_random_bytes(count)",
        "Alias for crypto_random_bytes."),
    named<"crypto_random_hex", b_crypto_random_hex>("crypto_random_hex(count)",
        "Returns count secure random bytes as lower-case hex text."),
    alias<"secure_random_hex", "crypto_random_hex", b_crypto_random_hex>("secure_random_hex(count)",
        "Alias for crypto_random_hex."),
};

}  // namespace

namespace {

// A seed sequence that hands the engine OS random words for its whole state
// (312 64-bit words), so no output gives away a small seed and two processes
// start from unrelated states.
class OsSeedSequence {
public:
    using result_type = std::uint32_t;

    // The engine's constructor calls this once for its state and asks for 624 32-bit words, two
    // per state word. The error is a runtime_error because no script line is known here.
    template <class It>
    void generate(It first, It last) {
        std::vector<std::uint32_t> words(static_cast<std::size_t>(last - first));
        const std::string error = zevo_os_random_bytes(words.data(), words.size() * sizeof(std::uint32_t));
        if (!error.empty()) throw std::runtime_error("OS random source failed: " + error);
        std::copy(words.begin(), words.end(), first);
    }
};

}  // namespace

std::mt19937_64 os_seeded_generator() {
    OsSeedSequence seq;
    return std::mt19937_64(seq);
}

RandomEngine& rng() {
    // A throwing initialiser leaves the static unmade, so a failed first
    // seed is tried again on the next call.
    static RandomEngine engine{os_seeded_generator()};
    return engine;
}

// The finite test is needed because trunc leaves infinity unchanged, so it would pass as whole.
// index counts from 0 while the message counts from 1.
std::int64_t random_integral_arg(const char* name, const Value& v, int index, int line) {
    const double d = need_num(name, v, index, line);
    if (!std::isfinite(d) || std::trunc(d) != d) {
        throw JitThrow(std::string(name) + "(): arg " + std::to_string(index + 1) + " must be an integer", line);
    }
    return trunc_to_i64_or_min(d);
}

// The span refers to a table with static storage, so it stays valid for the whole run.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> random_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
