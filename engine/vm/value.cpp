/*
 * Implements the parts of script values that need the heap or more than a few instructions:
 * display text, number formatting and parsing, string creation, addition, dictionary access and
 * checked bit operations. Display goes through one iterative writer that takes an optional byte
 * limit, so full text and shortened message text share the same code. New strings are allocated
 * and then counted as collection pressure; the counting only raises flags, and a later safepoint
 * does the collecting. The bit operations report bad operands by throwing with the script line,
 * while addition falls back to nil for pairs it cannot combine.
 */
#include "vm/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include "bytecode/opcodes.h"
#include "vm/error_texts.h"
#include "vm/gc.h"
#include "vm/string_bytes.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/jit_throw.h"
#include "vm/message_value.h"
#include "vm/objects.h"

namespace {

// Containers nested deeper than this display as [...] / {...}, like a
// container that contains itself.
constexpr std::size_t kMaxDisplayDepth = 1000;

// Exactly 2^63, the first double too large for int64_t, so range tests against it must exclude the
// bound itself.
constexpr double kTwoPow63 = 9223372036854775808.0;
// 2^53 - 1. Up to this magnitude neighbouring integers still have distinct doubles; 2^53 and 2^53
// + 1 do not.
constexpr double kMaxSafeInteger = 9007199254740991.0;

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Shows the shape but no elements: a float64 tensor of shape 2 by 3 without gradients gives
// <Tensor shape=[2,3]>. The dtype is written when it differs from float64.
void append_tensor(std::string& out, const GCTensor* t) {
    out += "<Tensor shape=[";
    char buf[24];
    for (std::size_t i = 0; i < t->shape.size(); ++i) {
        if (i) out += ',';
        auto r = std::to_chars(buf, buf + sizeof buf, t->shape[i]);
        out.append(buf, r.ptr);
    }
    out += ']';
    if (t->host.dtype != TensorDType::float64) {
        out += " dtype=";
        out += tensor_dtype_info(t->host.dtype).name;
    }
    if (t->requires_grad) out += " requires_grad";
    out += '>';
}

// Everything except arrays and dictionaries. Inside a container strings
// are quoted (without escaping).
// Appends text, but never past `stop` bytes of out plus one (so a caller
// can tell that the text went on).
void append_clipped(std::string& out, const std::string& text, std::size_t stop) {
    // No limit has to be handled apart: with out empty, npos - 0 + 1 wraps to 0 and nothing would
    // be appended.
    if (stop == std::string::npos) {
        out += text;
        return;
    }
    if (out.size() > stop) return;
    // With stop 10 and 8 bytes in out, at most 3 more go in. The size 11 is then over the limit,
    // which is how the caller learns that text was cut.
    out.append(text, 0, std::min(text.size(), stop - out.size() + 1));
}

void append_leaf(std::string& out, Value v, bool quote_strings, std::size_t stop = std::string::npos) {
    if (v.is_num()) {
        zevo_append_number(out, v.as_num());
        return;
    }
    if (v.is_nil()) {
        out += "nil";
        return;
    }
    if (v.is_true()) {
        out += "true";
        return;
    }
    if (v.is_false()) {
        out += "false";
        return;
    }
    // A null object address and the tagged patterns that are never produced give kind -1 here and
    // end in the default case.
    switch (v.obj_kind()) {
    case GC_STRING:
        if (quote_strings) {
            out += '"';
            append_clipped(out, v.as_string()->str, stop);
            out += '"';
        } else {
            append_clipped(out, v.as_string()->str, stop);
        }
        return;
    case GC_CLOSURE:
        out += "<Func ";
        out += v.as_closure()->name;
        out += '>';
        return;
    case GC_UPVALUE: out += "<Upvalue>"; return;
    case GC_INSTANCE:
        out += "<Instance ";
        out += v.as_instance()->type_name();
        out += '>';
        return;
    case GC_TENSOR: append_tensor(out, v.as_tensor()); return;
    default: out += "<Unknown>"; return;
    }
}

bool is_container(Value v) {
    int32_t k = v.obj_kind();
    return k == GC_ARRAY || k == GC_DICT;
}

// Iterative so that deep data cannot exhaust the machine stack; the path
// holds the containers being written, so a container met again on its own
// path (a cycle) shows as [...] / {...}.
// Stops early once out holds more than `stop` bytes.
void append_display(std::string& out, Value root, std::size_t stop = std::string::npos) {
    if (!is_container(root)) {
        append_leaf(out, root, false, stop);
        return;
    }
    // One container that is still being written. For an array, index is the next element; for a
    // dictionary, it is the position and index merely tells the first entry from later ones.
    struct Frame {
        GCObject* obj;
        std::size_t index;
        DictEntries::const_iterator it;
    };
    std::vector<Frame> path;

    // Writes the opening bracket and pushes a frame, or writes the short form if the container is
    // already on the path. An array a holding itself shows as [[...]]. Just the path is searched,
    // so a container that appears twice side by side is written out both times.
    auto open = [&](Value v) {
        GCObject* obj = v.as_obj();
        const bool array = obj->kind == GC_ARRAY;
        bool repeat = path.size() >= kMaxDisplayDepth;
        for (std::size_t i = 0; !repeat && i < path.size(); ++i) repeat = path[i].obj == obj;
        if (repeat) {
            out += array ? "[...]" : "{...}";
            return;
        }
        out += array ? '[' : '{';
        Frame f{obj, 0, {}};
        if (!array) f.it = static_cast<GCDict*>(obj)->entries.cbegin();
        path.push_back(f);
    };
    auto element = [&](Value v) {
        if (is_container(v))
            open(v);
        else
            append_leaf(out, v, true, stop);
    };

    open(root);
    // When the limit ends the loop early, the open brackets stay unclosed; the caller that sets a
    // limit must trim the text.
    while (!path.empty() && out.size() <= stop) {
        Frame& f = path.back();
        if (f.obj->kind == GC_ARRAY) {
            const auto& elements = static_cast<GCArray*>(f.obj)->elements;
            if (f.index < elements.size()) {
                if (f.index) out += ", ";
                Value v = elements[f.index++];
                element(v);  // may grow path: f is not used afterwards
            } else {
                out += ']';
                path.pop_back();
            }
        } else {
            const auto& entries = static_cast<GCDict*>(f.obj)->entries;
            if (f.it != entries.cend()) {
                if (f.index++) out += ", ";
                out += '"';
                out += f.it->first;
                out += "\": ";
                // Copied, and the iterator advanced, before element runs: it may push a frame,
                // which can reallocate path and leave f dangling.
                Value v = f.it->second;
                ++f.it;
                element(v);
            } else {
                out += '}';
                path.pop_back();
            }
        }
    }
}

// Being noreturn, it lets the code after a failed check rely on that check having passed.
[[noreturn]] void throw_at(std::string message, int32_t line) { throw JitThrow(std::move(message), line); }

// A new string of two texts. Each may be read kShortStringBytes + 1 bytes
// from its start (true of every std::string, which always owns room for 15
// bytes and the terminator, and of a number's buffer), so a short result
// is put together in fixed-size copies.
Value joined_string(const char* left, std::size_t left_size, const char* right, std::size_t right_size) {
    constexpr std::size_t kChunk = kShortStringBytes + 1;
    const std::size_t size = left_size + right_size;
    GC::test_allocation(size);
    GCString* str;
    if (size <= kShortStringBytes) {
        char buf[2 * kChunk];
        std::memcpy(buf, left, kChunk);
        // Overwrites the surplus bytes the first copy brought along: for "ab" and "cde" this copy
        // starts at offset 2, and the first 5 bytes read "abcde". As left_size is at most
        // kShortStringBytes, the copy ends inside the doubled buffer.
        std::memcpy(buf + left_size, right, kChunk);
        str = GC::allocate<GCString>(GCString::Short{}, buf, size);
    } else {
        str = GC::allocate<GCString>(std::string_view(left, left_size), std::string_view(right, right_size));
    }
    GC::note_string_bytes(size);
    return Value::object(str);
}

}  // namespace

// ---- numbers ----------------------------------------------------------------

std::size_t zevo_format_number(char* buf, double x) noexcept {
    // No terminator is written, so callers must use the returned size.
    char* const end = buf + kNumberTextBytes;
    // In range (never NaN) and integral: the conversion is exact.
    if (x >= -kTwoPow63 && x < kTwoPow63) {
        const auto whole = static_cast<int64_t>(x);
        // 3.0 becomes "3", and 2.5 fails the comparison because it truncates to 2. Negative zero
        // equals 0 and so shows as "0". The range test has to precede the cast, which is undefined
        // for values int64_t cannot hold.
        if (static_cast<double>(whole) == x) return static_cast<std::size_t>(std::to_chars(buf, end, whole).ptr - buf);
    }
    if (std::isnan(x)) {
        // Value::number drops the sign of a NaN, so the signed form appears for doubles that did
        // not pass through it.
        if (std::signbit(x)) {
            std::memcpy(buf, "-nan", 4);
            return 4;
        }
        std::memcpy(buf, "nan", 3);
        return 3;
    }
    if (std::isinf(x)) {
        if (x < 0) {
            std::memcpy(buf, "-inf", 4);
            return 4;
        }
        std::memcpy(buf, "inf", 3);
        return 3;
    }
    // Shortest round-trip digits laid out as %g would (fixed for exponents
    // -4..5, scientific otherwise).
    return static_cast<std::size_t>(std::to_chars(buf, end, x, std::chars_format::general).ptr - buf);
}

void zevo_append_number(std::string& out, double x) {
    char buf[kNumberTextBytes];
    out.append(buf, zevo_format_number(buf, x));
}

Value zevo_number_string(double x) {
    char buf[kNumberTextBytes];
    const std::size_t size = zevo_format_number(buf, x);
    GC::test_allocation(size);
    GCString* str = size <= kShortStringBytes ? GC::allocate<GCString>(GCString::Short{}, buf, size)
                                              : GC::allocate<GCString>(buf, size);
    GC::note_string_bytes(size);
    return Value::object(str);
}

double zevo_text_to_num(const char* begin, const char* end) noexcept {
    const char* p = begin;
    while (p < end && is_c_space(*p)) ++p;
    // The sign is taken off here and applied at the end, so it also works for hexadecimal: "-0x1F"
    // is read as 31 and returned as -31.
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars would take a second sign itself; the C conversion does not.
    if (p == end || *p == '+' || *p == '-') return 0.0;
    double value = 0.0;
    std::from_chars_result r;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (end - p == 2 || p[2] == '+' || p[2] == '-') return 0.0;  // just "0"
        // The hex format of from_chars does not accept a 0x prefix, so parsing starts behind it.
        r = std::from_chars(p + 2, end, value, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument) return 0.0;  // "0" then junk
    } else {
        // Stops at the first character that does not fit, so "12abc" gives 12. A value out of
        // range such as "1e999" gives 0.0, not infinity.
        r = std::from_chars(p, end, value, std::chars_format::general);
    }
    if (r.ec != std::errc()) return 0.0;  // nothing converted, or out of range
    return negative ? -value : value;
}

// ---- Value ------------------------------------------------------------------

Value::Value(const char* text) : bits(kNil) { *this = string_copy(text ? std::string_view(text) : std::string_view()); }

Value Value::string(std::string text) {
    GC::test_allocation(text.size());
    GCString* str = GC::allocate<GCString>(std::move(text));
    // The size is read from the new object, because text has been moved from by now.
    GC::note_string_bytes(str->str.size());
    return Value::object(str);
}

Value Value::string_copy(std::string_view text) {
    GC::test_allocation(text.size());
    GCString* str = GC::allocate<GCString>(text.data(), text.size());
    GC::note_string_bytes(text.size());
    return Value::object(str);
}

bool Value::truthy_object() const noexcept {
    const GCObject* obj = as_obj();
    // A null address counts as true, as do closures, instances and tensors whatever they hold. The
    // string "0" is true too, since only emptiness matters for strings.
    if (!obj) return true;
    switch (obj->kind) {
    case GC_STRING: return !static_cast<const GCString*>(obj)->str.empty();
    case GC_ARRAY: return !static_cast<const GCArray*>(obj)->elements.empty();
    case GC_DICT: return !static_cast<const GCDict*>(obj)->entries.empty();
    default: return true;
    }
}

bool Value::eq_strings(Value other) const noexcept {
    // Value::eq has already compared the words, so two separate arrays or dictionaries with equal
    // contents end here as unequal.
    return is_str() && other.is_str() && as_string()->str == other.as_string()->str;
}

double Value::string_to_num() const noexcept {
    // The cast is unchecked: to_num tests is_str before calling.
    const std::string& s = as_string()->str;
    return zevo_text_to_num(s.data(), s.data() + s.size());
}

// Unlike to_str, this does not convert: anything but a string yields empty text.
std::string Value::as_str() const { return is_str() ? as_string()->str : std::string(); }

std::string Value::to_str() const {
    if (is_str()) return as_string()->str;
    std::string out;
    append_display(out, *this);
    return out;
}

void Value::append_to(std::string& out) const { append_display(out, *this); }

void zevo_append_message_value(std::string& out, Value v) {
    const std::size_t start = out.size();
    // The limit is an absolute size of out, so text already there before start does not use up the
    // value's share.
    append_display(out, v, start + kMessageValueBytes);
    // Past this line out holds at least one byte beyond the limit, so reading out[cut] below is in
    // bounds. If the limit falls after two bytes of a three-byte character, cut moves back by two
    // and the whole character goes.
    if (out.size() - start <= kMessageValueBytes) return;
    // Cut at a character boundary: never inside a UTF-8 sequence.
    std::size_t cut = start + kMessageValueBytes;
    while (cut > start && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
}

std::string zevo_message_value(Value v) {
    std::string out;
    zevo_append_message_value(out, v);
    return out;
}

Value Value::operator+(Value rhs) const {
    // Going through Value::number matters here: infinity plus negative infinity is a NaN and must
    // be boxed in its canonical form.
    if (is_num() && rhs.is_num()) return Value::number(as_num() + rhs.as_num());
    const bool left_str = is_str();
    if (left_str || rhs.is_str()) {
        if (left_str && rhs.is_str()) {
            const std::string& left = as_string()->str;
            const std::string& right = rhs.as_string()->str;
            return joined_string(left.data(), left.size(), right.data(), right.size());
        }
        // A string and a number (the common mixed case) join directly.
        const Value other = left_str ? rhs : *this;
        if (other.is_num()) {
            char digits[kNumberTextBytes];
            // The buffer's 32 bytes satisfy the fixed-size read in joined_string even when the
            // number is a single digit.
            const std::size_t count = zevo_format_number(digits, other.as_num());
            const std::string& text = (left_str ? *this : rhs).as_string()->str;
            return left_str ? joined_string(text.data(), text.size(), digits, count)
                            : joined_string(digits, count, text.data(), text.size());
        }
        std::string text;
        text.reserve((left_str ? *this : rhs).as_string()->str.size() + 24);
        // Both operands are shown as top-level values, in their written order, so a string stays
        // unquoted while strings inside a container are quoted: "x" + ["y"] gives x["y"].
        append_display(text, *this);
        append_display(text, rhs);
        return Value::string(std::move(text));
    }
    if (is_arr() && rhs.is_arr()) {
        const auto& left = as_array()->elements;
        const auto& right = rhs.as_array()->elements;
        // The result is a fresh array, so a + a works and neither operand changes. Elements are
        // copied as words, which means nested containers are shared with the operands.
        GCArray* result = GC::allocate<GCArray>();
        result->elements.reserve(left.size() + right.size());
        result->elements.insert(result->elements.end(), left.begin(), left.end());
        result->elements.insert(result->elements.end(), right.begin(), right.end());
        return Value::object(result);
    }
    return Value::nil();
}

Value Value::dict_get(const std::string& key) const {
    if (!is_dict()) return Value::nil();
    const auto& entries = as_dict()->entries;
    auto it = entries.find(key);
    // A missing key and a stored nil look the same to the caller.
    return it == entries.end() ? Value::nil() : it->second;
}

void Value::dict_set(const std::string& key, Value value) const {
    // Const covers the handle alone: the shared dictionary is changed and other values referring
    // to it see the new entry. An existing key is overwritten, and a non-dictionary is silently
    // ignored.
    if (is_dict()) as_dict()->entries.insert_or_assign(key, value);
}

// ---- safe-integer bit operations --------------------------------------------

int64_t zevo_checked_bit_integer(Value v, const char* op, int32_t line) {
    // Nothing is converted first, so true or "3" is refused although to_num would accept it.
    if (!v.is_num()) throw_at(zevo::errors::with_subject(zevo::errors::en::OperandsNumbers, op), line);
    double d = v.as_num();
    // Refuses 2.5, NaN, the infinities and 9007199254740992, which is one past the largest safe
    // integer.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -kMaxSafeInteger || d > kMaxSafeInteger)
        throw_at(zevo::errors::with_subject(zevo::errors::en::OperandsSafeIntegers, op), line);
    return static_cast<int64_t>(d);  // exact: a safe integer
}

Value zevo_checked_bit_not(Value v, int32_t line) {
    constexpr int64_t kMaxSafe = 9007199254740991;
    const int64_t r = ~zevo_checked_bit_integer(v, "bitwise not", line);
    // The complement is -x - 1, so ~5 is -6. Among accepted operands just 9007199254740991 fails,
    // as its complement is -9007199254740992.
    if (r < -kMaxSafe || r > kMaxSafe) throw_at(zevo::errors::en::BitwiseRange.message, line);
    return Value::number(static_cast<double>(r));
}

Value zevo_checked_bit_binary(JitOp op, Value left, Value right, int32_t line) {
    constexpr int64_t kMaxSafe = 9007199254740991;
    // Left is checked before right, so with two bad operands the error concerns the left one.
    const int64_t l = zevo_checked_bit_integer(left, "bitwise", line);
    const int64_t r = zevo_checked_bit_integer(right, "bitwise", line);
    int64_t result;
    switch (op) {
    case JitOp::BIT_AND: result = l & r; break;
    case JitOp::BIT_OR: result = l | r; break;
    case JitOp::BIT_XOR: result = l ^ r; break;
    case JitOp::LSHIFT: {
        // A negative count turns into a huge unsigned number (-1 becomes 2^64 - 1), so the single
        // test against 63 refuses it as well.
        const uint64_t count = static_cast<uint64_t>(r);
        if (count > 63) throw_at(zevo::errors::en::ShiftCount.message, line);
        // Computed in 128 bits so the range test sees the true product: below 2^53 times at most
        // 2^63 stays under 2^116. 3 << 2 gives 12, while 1 << 53 is one over the limit and throws.
        const __int128 product = static_cast<__int128>(l) * (static_cast<__int128>(1) << count);
        if (product < -kMaxSafe || product > kMaxSafe)
            throw_at(zevo::errors::en::LeftShiftRange.message, line);
        result = static_cast<int64_t>(product);
        break;
    }
    case JitOp::RSHIFT: {
        const uint64_t count = static_cast<uint64_t>(r);
        if (count > 63) throw_at(zevo::errors::en::ShiftCount.message, line);
        // -5 >> 1 is -3, not -2. A count of 63 leaves 0 or -1.
        result = l >> count;  // arithmetic: floor(l / 2^count)
        break;
    }
    default: throw_at(zevo::errors::en::BitwiseOpcode.message, line);
    }
    // Two safe operands can still give an unsafe result: -9007199254740991 & -2 is
    // -9007199254740992.
    if (result < -kMaxSafe || result > kMaxSafe)
        throw_at(zevo::errors::en::BitwiseRange.message, line);
    return Value::number(static_cast<double>(result));
}
