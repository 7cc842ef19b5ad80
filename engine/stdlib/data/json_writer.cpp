// The compact and pretty JSON writers, string escaping and the number form.
// Both writers append into one output string; strings are escaped in runs,
// so a long plain string costs one append.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "stdlib/data/json_io.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Turns a script value into JSON text appended to one output string, either on a single line or
// indented. The compact writer recurses through arrays and dictionaries and writes scalars and
// tensors directly; the pretty writer lays out non-empty containers itself and hands the remaining
// values to a compact writer. Each writer owns an OpenPath that must see enter before a
// container's contents and leave after them, since its length is the nesting depth. Nesting and
// tensor problems surface as a JitThrow, by which time the output string may already hold partial
// text.
constexpr double kTwoPow63 = 9223372036854775808.0;

// Bytes that json_escape must rewrite.
inline bool needs_escape(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

void append_quoted(std::string& out, std::string_view s) {
    out += '"';
    json_escape_append(out, s);
    out += '"';
}

// Tracks the containers open on the current path: bounds the depth and, when
// the bound is hit, tells a container holding itself from deep data.
class OpenPath {
public:
    OpenPath(const char* who, int line) : who_(who), line_(line) {}

    // Checks before pushing, so kJsonMaxDepth containers may be open at once and the next one
    // fails. The same container may appear twice side by side, because leave removes it from the
    // path in between.
    void enter(const GCObject* obj) {
        if (path_.size() >= static_cast<std::size_t>(kJsonMaxDepth)) fail(obj);
        path_.push_back(obj);
    }
    void leave() noexcept { path_.pop_back(); }
    std::size_t depth() const noexcept { return path_.size(); }

    const char* who() const noexcept { return who_; }
    int line() const noexcept { return line_; }

    [[noreturn]] void throw_message(const char* what) const {
        std::string m = who_;
        m += "(): ";
        m += what;
        throw JitThrow(std::move(m), line_);
    }

private:
    // Runs only once the bound is hit, so the linear search costs nothing on normal data. A cycle
    // shorter than the bound has by then gone round again, which puts obj on the path already.
    [[noreturn]] void fail(const GCObject* obj) const {
        if (std::find(path_.begin(), path_.end(), obj) != path_.end()) throw_message("value contains itself");
        throw_message("value is nested more than 1000 levels deep");
    }

    const char* who_;
    int line_;
    std::vector<const GCObject*> path_;
};

void append_tensor(std::string& out, const GCTensor* t, OpenPath& path) {
    // A device tensor shows its current values: its host copy is made
    // current first.
    ag_cuda_materialize_host(const_cast<GCTensor*>(t), path.who(), path.line());
    const TensorBuffer& buf = t->host;
    if (!buf.host_valid) path.throw_message("tensor data has no current host copy");
    if (t->shape.size() > static_cast<std::size_t>(kJsonMaxDepth)) path.throw_message("tensor has too many dimensions");
    // Multiplies the extents with an overflow guard: a product that would wrap is pinned to
    // UINT64_MAX, so it cannot come out small and pass the size check below.
    uint64_t total = 1;
    for (uint64_t extent : t->shape) {
        if (extent != 0 && total > UINT64_MAX / extent) {
            total = UINT64_MAX;
            break;
        }
        total *= extent;
    }
    // Covers the unchecked reads that follow: the shape must not ask for more elements than count,
    // and the bytes must really hold count elements of this dtype.
    if (total > buf.count || buf.bytes.size() < buf.count * tensor_dtype_size(buf.dtype)) {
        path.throw_message("tensor shape does not match its data");
    }
    // Walk the shape with an explicit index stack: row-major order.
    const std::size_t dims = t->shape.size();
    // A tensor without dimensions is written as a bare number. Its total is 1, so the check above
    // has already shown that buf[0] exists.
    if (dims == 0) {
        json_append_number(out, buf[0]);
        return;
    }
    uint64_t flat = 0;
    std::vector<uint64_t> index(dims, 0);
    std::size_t d = 0;
    out += '[';
    // d is the dimension being written and index[d] the next position in it. For shape [2, 3] the
    // walk opens the outer and first inner bracket, writes three numbers, closes, resets index[1],
    // steps index[0] to 1 and repeats, giving [[a,b,c],[d,e,f]]. An extent of 0 closes at once, so
    // shape [2, 0] gives [[],[]].
    for (;;) {
        if (index[d] == t->shape[d]) {
            out += ']';
            if (d == 0) return;
            index[d] = 0;
            --d;
            ++index[d];
            continue;
        }
        if (index[d] > 0) out += ',';
        if (d + 1 == dims) {
            json_append_number(out, buf[flat++]);
            ++index[d];
        } else {
            ++d;
            out += '[';
        }
    }
}

// Writes without any whitespace and keeps dictionary entries in the order the container yields
// them, unlike PrettyWriter, which sorts them.
class CompactWriter {
public:
    CompactWriter(std::string& out, int line) : out_(out), path_("json_stringify", line) {}

    void write(const Value& v) {
        if (v.is_num()) {
            json_append_number(out_, v.as_num());
            return;
        }
        if (v.is_nil()) {
            out_ += "null";
            return;
        }
        if (v.is_bool()) {
            out_ += v.is_true() ? "true" : "false";
            return;
        }
        switch (v.obj_kind()) {
        case GC_STRING: append_quoted(out_, v.as_string()->str); return;
        case GC_ARRAY: {
            const GCArray* arr = v.as_array();
            path_.enter(arr);
            out_ += '[';
            bool first = true;
            for (const Value& e : arr->elements) {
                if (!first) out_ += ',';
                first = false;
                write(e);
            }
            out_ += ']';
            path_.leave();
            return;
        }
        case GC_DICT: {
            const GCDict* dict = v.as_dict();
            path_.enter(dict);
            out_ += '{';
            bool first = true;
            for (const auto& [key, value] : dict->entries) {
                if (!first) out_ += ',';
                first = false;
                append_quoted(out_, key);
                out_ += ':';
                write(value);
            }
            out_ += '}';
            path_.leave();
            return;
        }
        case GC_TENSOR: append_tensor(out_, v.as_tensor(), path_); return;
        // Remaining object kinds have no JSON form here, so their text form is written as a quoted
        // string instead of failing.
        default: append_quoted(out_, v.to_str()); return;
        }
    }

private:
    std::string& out_;
    OpenPath path_;
};

// Writes one element per line with dictionary keys in sorted order, so the text does not depend on
// the dictionary's own iteration order.
class PrettyWriter {
public:
    PrettyWriter(std::string& out, int indent, int line)
        : out_(out), indent_(indent < 0 ? 0 : indent), line_(line), path_("json_pretty", line) {}

    // depth is the level of the line on which v starts. The caller has already padded that line,
    // so only the inner lines and the closing bracket are padded here.
    void write(const Value& v, int depth) {
        int kind = v.obj_kind();
        if (kind == GC_ARRAY) {
            const GCArray* arr = v.as_array();
            // Empty containers return before enter, so they stay on one line and leave the path
            // untouched.
            if (arr->elements.empty()) {
                out_ += "[]";
                return;
            }
            path_.enter(arr);
            out_ += "[\n";
            bool first = true;
            for (const Value& e : arr->elements) {
                if (!first) out_ += ",\n";
                first = false;
                pad(depth + 1);
                write(e, depth + 1);
            }
            out_ += '\n';
            pad(depth);
            out_ += ']';
            path_.leave();
            return;
        }
        if (kind == GC_DICT) {
            const GCDict* dict = v.as_dict();
            if (dict->entries.empty()) {
                out_ += "{}";
                return;
            }
            path_.enter(dict);
            using Entry = std::pair<const std::string, Value>;
            std::vector<const Entry*> sorted;
            sorted.reserve(dict->entries.size());
            // Stores pointers to avoid copying keys and values. Entry has to be the container's
            // exact element type: otherwise e would bind to a converted temporary and the pointer
            // would dangle.
            for (const Entry& e : dict->entries) sorted.push_back(&e);
            // std::string compares bytes as unsigned, shorter prefix first.
            std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
            out_ += "{\n";
            bool first = true;
            for (const Entry* e : sorted) {
                if (!first) out_ += ",\n";
                first = false;
                pad(depth + 1);
                append_quoted(out_, e->first);
                // An indent of 0 drops the space after the colon, but the line breaks remain.
                out_ += indent_ > 0 ? ": " : ":";
                write(e->second, depth + 1);
            }
            out_ += '\n';
            pad(depth);
            out_ += '}';
            path_.leave();
            return;
        }
        // Arrays and dictionaries were handled above, so only leaves get here and the fresh path
        // inside CompactWriter loses no depth count. A tensor therefore stays on one line.
        CompactWriter(out_, line_).write(v);
    }

private:
    void pad(int depth) { out_.append(static_cast<std::size_t>(indent_) * static_cast<std::size_t>(depth), ' '); }

    std::string& out_;
    int indent_;
    int line_;
    OpenPath path_;
};

}  // namespace

void json_append_number(std::string& out, double x) {
    // JSON has no NaN or infinity. Leaving early also matters for the code below, which relies on
    // finding an 'e' in the formatted text.
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    char buf[40];
    // The upper bound is exclusive because 2^63 does not fit in int64_t and casting it would be
    // undefined. 3.0 gives 3, while 1e20 fails this test and comes out as 1e+20.
    if (x == std::floor(x) && x >= -kTwoPow63 && x < kTwoPow63) {
        // Integral and in range, so the conversion is exact; -0 gives 0.
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x));
        out.append(buf, r.ptr);
        return;
    }
    // Shortest round-trip digits, laid out like %g with the precision equal
    // to their count: fixed when -4 <= exponent < digits, else scientific.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const char* p = buf;
    const char* end = r.ptr;
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(end - buf)));
    int exponent = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    char digits[24];
    int ndigits = 0;
    bool negative = *p == '-';
    if (negative) ++p;
    for (; p < e; ++p) {
        if (*p != '.') digits[ndigits++] = *p;
    }
    // With 1.234e-05 the exponent is below -4, so the scientific text is used as it is.
    if (exponent < -4 || exponent >= ndigits) {
        out.append(buf, static_cast<std::size_t>(end - buf));
        return;
    }
    if (negative) out += '-';
    // 0.0125 arrives as 1.25e-02: digits 125 and exponent -2 give "0.", one zero, then 125.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<std::size_t>(ndigits));
        return;
    }
    // 123.456 arrives as 1.23456e+02: the first exponent + 1 = 3 digits go before the point and
    // the other three after it.
    out.append(digits, static_cast<std::size_t>(exponent + 1));
    if (exponent + 1 < ndigits) {
        out += '.';
        out.append(digits + exponent + 1, static_cast<std::size_t>(ndigits - exponent - 1));
    }
}

// Bytes from 0x80 up are copied unchanged, so UTF-8 text passes through without being decoded or
// checked.
void json_escape_append(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !needs_escape(static_cast<unsigned char>(*p))) ++p;
        out.append(run, p);
        if (p == end) return;
        unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
            char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(u, sizeof u);
        }
        }
    }
}

std::string json_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    json_escape_append(out, text);
    return out;
}

void json_append_value(std::string& out, const Value& v, int line) { CompactWriter(out, line).write(v); }

std::string json_stringify_value(const Value& v, int line) {
    std::string out;
    json_append_value(out, v, line);
    return out;
}

// depth sets the starting level for text embedded in an already indented document. Negative values
// count as 0, which keeps the size computed in pad from wrapping.
std::string json_pretty_value(const Value& v, int indent, int depth, int line) {
    std::string out;
    PrettyWriter(out, indent, line).write(v, depth < 0 ? 0 : depth);
    return out;
}

}  // namespace ZevoStd
