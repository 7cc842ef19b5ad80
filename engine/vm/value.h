#pragma once
// Value: every script value in one 64-bit word (NaN boxing).
//
//   bit  63 62 ........... 50 49 ............................. 0
//       +--+-----------------+---------------------------------+
//       |S |  13 tag bits    |          payload (50 bits)       |
//       +--+-----------------+---------------------------------+
//
//   tag bits not all set  -> an IEEE-754 double, stored as its own bits
//   0x7ffc000000000000    -> nil
//   0x7ffc000000000001    -> false
//   0x7ffc000000000002    -> true
//   0x7ffc000000000003 .. 0x7fffffffffffffff  -> never produced ("<Unknown>")
//   0xfffc000000000000 | address -> heap object (GCObject* in the low 50 bits)
//
// Every NaN the engine computes is boxed as 0x7ff8000000000000 so no result
// can ever collide with the tagged patterns above. -0.0 and the infinities
// are ordinary numbers.
//
// Value owns nothing: whether the object behind a word lives is decided by
// the collector alone. It stays trivially copyable so registers, arrays and
// instance fields are flat arrays of words.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "vm/gc_object.h"

class GCString;
class GCArray;
class GCDict;
class GCClosure;
class GCUpvalue;
class GCInstance;
class GCTensor;
enum class JitOp : std::uint8_t;  // bytecode/opcodes.h

struct Value {
    static constexpr uint64_t kTagMask = 0x7ffc000000000000ull;
    static constexpr uint64_t kNil = 0x7ffc000000000000ull;
    static constexpr uint64_t kFalse = 0x7ffc000000000001ull;
    static constexpr uint64_t kTrue = 0x7ffc000000000002ull;
    static constexpr uint64_t kObjectTag = 0xfffc000000000000ull;
    static constexpr uint64_t kPointerMask = 0x0003ffffffffffffull;
    static constexpr uint64_t kCanonicalNaN = 0x7ff8000000000000ull;

    uint64_t bits;

    constexpr Value() noexcept : bits(kNil) {}
    // Makes a new string: copies the text (null counts as empty) into a
    // GCString through the collector.
    explicit Value(const char* text);

    // ---- construction from the parts -------------------------------------
    static constexpr Value from_bits(uint64_t word) noexcept {
        Value v;
        v.bits = word;
        return v;
    }
    static constexpr Value nil() noexcept { return from_bits(kNil); }
    static constexpr Value boolean(bool b) noexcept { return from_bits(b ? kTrue : kFalse); }
    // The boxing rule: any NaN becomes the one canonical quiet NaN.
    static constexpr Value number(double d) noexcept {
        return from_bits(d != d ? kCanonicalNaN : std::bit_cast<uint64_t>(d));
    }
    static Value object(const GCObject* obj) noexcept {
        return from_bits(reinterpret_cast<uintptr_t>(obj) | kObjectTag);
    }
    // A new string holding a copy of the bytes (embedded NULs kept).
    static Value string(std::string text);
    // The same, copied straight into the new string.
    static Value string_copy(std::string_view text);

    // ---- predicates: single masks and comparisons ------------------------
    constexpr bool is_num() const noexcept { return (~bits & kTagMask) != 0; }
    constexpr bool is_obj() const noexcept { return bits >= kObjectTag; }
    constexpr bool is_nil() const noexcept { return bits == kNil; }
    constexpr bool is_bool() const noexcept { return bits - kFalse < 2; }
    constexpr bool is_true() const noexcept { return bits == kTrue; }
    constexpr bool is_false() const noexcept { return bits == kFalse; }

    constexpr double as_num() const noexcept { return std::bit_cast<double>(bits); }
    constexpr bool as_bool() const noexcept { return bits == kTrue; }
    GCObject* as_obj() const noexcept { return reinterpret_cast<GCObject*>(bits & kPointerMask); }

    // Kind of the object behind the word, or -1 for non-objects and a null
    // address.
    int32_t obj_kind() const noexcept {
        if (!is_obj()) return -1;
        const GCObject* o = as_obj();
        return o ? o->kind : -1;
    }
    bool is_str() const noexcept { return obj_kind() == GC_STRING; }
    bool is_arr() const noexcept { return obj_kind() == GC_ARRAY; }
    bool is_dict() const noexcept { return obj_kind() == GC_DICT; }
    bool is_closure() const noexcept { return obj_kind() == GC_CLOSURE; }
    bool is_upvalue() const noexcept { return obj_kind() == GC_UPVALUE; }
    bool is_instance() const noexcept { return obj_kind() == GC_INSTANCE; }
    bool is_tensor() const noexcept { return obj_kind() == GC_TENSOR; }

    // Unchecked downcasts: test the kind first.
    GCString* as_string() const noexcept { return reinterpret_cast<GCString*>(as_obj()); }
    GCArray* as_array() const noexcept { return reinterpret_cast<GCArray*>(as_obj()); }
    GCDict* as_dict() const noexcept { return reinterpret_cast<GCDict*>(as_obj()); }
    GCClosure* as_closure() const noexcept { return reinterpret_cast<GCClosure*>(as_obj()); }
    GCUpvalue* as_upvalue() const noexcept { return reinterpret_cast<GCUpvalue*>(as_obj()); }
    GCInstance* as_instance() const noexcept { return reinterpret_cast<GCInstance*>(as_obj()); }
    GCTensor* as_tensor() const noexcept { return reinterpret_cast<GCTensor*>(as_obj()); }

    // ---- script semantics -------------------------------------------------
    bool truthy() const noexcept {
        if (bits == kNil || bits == kFalse) return false;
        if (is_num()) return as_num() != 0.0;
        if (is_obj()) return truthy_object();
        return true;
    }
    double to_num() const noexcept {
        if (is_num()) return as_num();
        if (bits == kTrue) return 1.0;
        if (is_str()) return string_to_num();
        return 0.0;
    }
    bool eq(Value other) const noexcept {
        if (bits == other.bits) return true;
        if (is_num()) return other.is_num() && as_num() == other.as_num();
        // Only two distinct strings can still be equal.
        if (!is_obj() || !other.is_obj()) return false;
        return eq_strings(other);
    }

    std::string as_str() const;
    std::string to_str() const;
    // Appends the display text to out (no temporary string per value).
    void append_to(std::string& out) const;

    // ADD: numbers sum, strings concatenate display texts, arrays
    // concatenate; anything else is nil. Never throws a script error.
    Value operator+(Value rhs) const;

    Value dict_get(const std::string& key) const;
    void dict_set(const std::string& key, Value value) const;

private:
    bool truthy_object() const noexcept;
    bool eq_strings(Value other) const noexcept;
    double string_to_num() const noexcept;
};

static_assert(sizeof(Value) == 8);
static_assert(std::is_trivially_copyable_v<Value>);

// Parses text the way numeric conversion of a string does: leading white
// space, optional sign, longest decimal or hexadecimal prefix, inf and nan
// words; 0.0 when nothing converts or the value is out of range.
double zevo_text_to_num(const char* begin, const char* end) noexcept;

// Display of a number alone (integral values as integers, others in the
// shortest round-trip %g-style layout).
void zevo_append_number(std::string& out, double x);
// The same written into buf, which holds kNumberTextBytes; returns its size.
inline constexpr std::size_t kNumberTextBytes = 32;
std::size_t zevo_format_number(char* buf, double x) noexcept;
// A new string holding the display of a number alone.
Value zevo_number_string(double x);

// Safe-integer operands of the bitwise opcodes. Throw JitThrow with the
// "[E200]"/"[E203]" messages.
int64_t zevo_checked_bit_integer(Value v, const char* op, int32_t line);
// BIT_AND, BIT_OR, BIT_XOR, LSHIFT or RSHIFT; any other opcode is refused.
Value zevo_checked_bit_binary(JitOp op, Value left, Value right, int32_t line);
// BIT_NOT: the complement of a safe integer, itself a safe integer.
Value zevo_checked_bit_not(Value v, int32_t line);
