/*
 * Parses the JSON header of a safetensors file into tensor records, proves that their byte ranges
 * fill the data area exactly, and later reads one record's elements into caller-owned memory.
 * safetensors_read_file_info comes first: it opens the stream, bounds the sizes, runs
 * SafetensorsHeaderParser over the header text and fills the info that
 * safetensors_read_record_bytes needs to find a record. The parser is a recursive descent over one
 * shared cursor, position_, which each helper leaves just past what it consumed. Any violation
 * ends in a throw, so no partial result is returned.
 */
#include "stdlib/autograd/files/safetensors_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "base/utf8_append.h"
#include "platform/regular_file_reader.h"
#include "stdlib/autograd/files/checkpoint_guards.h"
#include "stdlib/autograd/files/safetensors_format.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_load_safetensors";
// Applies to a metadata key and to a metadata value separately, in bytes after escapes are
// decoded.
constexpr std::size_t kMetadataTextLimit = 4096;
constexpr std::size_t kMetadataEntryLimit = 10000;

// Declared noreturn, so callers can leave out a break or return after it.
[[noreturn]] void fail(std::string_view text, int32_t line) {
    ag_fail(kName, std::string("(): ").append(text), line);
}

bool is_whitespace(unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

// Decodes count elements at in; the first non-finite one fails. With out,
// they are stored from out on.
template <TensorDType D>
void decode_chunk(const unsigned char* in, uint64_t count, double* out, int32_t line) {
    // Step between elements in bytes; the final 2 covers both float16 and bfloat16.
    constexpr std::size_t size = D == TensorDType::float64 ? 8 : D == TensorDType::float32 ? 4 : 2;
    for (uint64_t i = 0; i < count; ++i) {
        // The element is copied out with memcpy, so in needs no particular alignment.
        const double v = safetensors_decode<D>(in + i * size);
        if (!std::isfinite(v)) fail("non-finite tensor value is not supported", line);
        if (out) out[i] = v;
    }
}

}  // namespace

// The qualification is needed: inside the class, plain fail names this one-argument member and
// hides the free function that takes a line.
void SafetensorsHeaderParser::fail(std::string_view message) const { ZevoStd::fail(message, line_); }

void SafetensorsHeaderParser::skip_whitespace() noexcept {
    while (position_ < text_.size() && is_whitespace(static_cast<unsigned char>(text_[position_]))) ++position_;
}

// Skips whitespace for good but leaves the returned byte unconsumed, so callers advance position_
// themselves. The int result keeps -1 at the end distinct from every byte value, 0xFF included.
int SafetensorsHeaderParser::peek() noexcept {
    skip_whitespace();
    return position_ < text_.size() ? static_cast<unsigned char>(text_[position_]) : -1;
}

// The end of the text (-1) fails here as well. A trailing comma is caught one step later: after
// true, the callers go straight to parse_string, which refuses '}'.
bool SafetensorsHeaderParser::next_member() {
    const int c = peek();
    if (c != '}' && c != ',') fail("expected ',' in header");
    ++position_;
    return c == ',';
}

void SafetensorsHeaderParser::expect(char c) {
    if (peek() != static_cast<unsigned char>(c)) fail(std::string("expected '") + c + "' in header");
    ++position_;
}

std::vector<SafetensorsRecord> SafetensorsHeaderParser::parse() {
    // The brace must be the very first byte; whitespace before it is refused, unlike whitespace
    // between tokens.
    if (text_.empty() || text_[0] != '{') fail("header must begin with a JSON object");
    position_ = 1;
    // Needed before the loop, which begins with a key and would report an empty object as a
    // missing string.
    if (peek() == '}') fail("header contains no tensors");
    std::vector<SafetensorsRecord> records;
    std::unordered_set<std::string> seen;
    for (;;) {
        std::string key = parse_string();
        if (seen.count(key)) fail("duplicate root key '" + key + "'");
        expect(':');
        if (key == "__metadata__") {
            parse_metadata();
        } else {
            safetensors_validate_name(kName, key, line_);
            // Checked before the next entry is parsed, so exactly kSafetensorsMaxTensors records
            // are accepted and one more fails.
            if (records.size() >= kSafetensorsMaxTensors) fail("too many tensors");
            records.push_back(parse_tensor(key));
        }
        seen.insert(std::move(key));
        if (!next_member()) break;
    }
    // Spaces that pad the header after its closing brace are accepted; any other byte is not.
    skip_whitespace();
    if (position_ != text_.size()) fail("trailing non-whitespace bytes in header");
    // Reached with no records when the object held nothing but "__metadata__".
    if (records.empty()) fail("header contains no tensors");
    return records;
}

// Accepts the three fields in any order, which is why the byte range can only be compared with
// dtype and shape after the loop.
SafetensorsRecord SafetensorsHeaderParser::parse_tensor(const std::string& name) {
    expect('{');
    if (peek() == '}') fail("tensor entry '" + name + "' is empty");
    SafetensorsRecord r;
    r.name = name;
    constexpr unsigned kDtype = 1, kShape = 2, kOffsets = 4;
    unsigned fields = 0;
    for (;;) {
        const std::string key = parse_string();
        // An unknown key gets bit 0, which passes the duplicate test below and is refused by the
        // last branch.
        const unsigned bit = key == "dtype" ? kDtype : key == "shape" ? kShape : key == "data_offsets" ? kOffsets : 0;
        if (fields & bit) fail("duplicate field '" + key + "' in tensor '" + name + "'");
        expect(':');
        if (bit == kDtype) {
            const std::string text = parse_string();
            if (text == "F64") r.dtype = TensorDType::float64;
            else if (text == "F32") r.dtype = TensorDType::float32;
            else if (text == "F16") r.dtype = TensorDType::float16;
            else if (text == "BF16") r.dtype = TensorDType::bfloat16;
            else fail("unsupported dtype '" + text + "' (supported: F64, F32, F16, BF16)");
        } else if (bit == kShape) {
            expect('[');
            // "[]" leaves the shape empty, which stands for a single element.
            if (peek() == ']') {
                ++position_;
            } else {
                const uint64_t limit = ag_max_elements();
                for (;;) {
                    const uint64_t d = parse_integer();
                    if (d == 0) fail("zero-sized tensor dimensions are not supported by Zevo");
                    // Bounds each dimension alone; the product is left to ag_numel after the loop.
                    if (d > limit) fail("tensor dimension exceeds the Zevo element limit");
                    r.shape.push_back(d);
                    const int c = peek();
                    if (c == ']') {
                        ++position_;
                        break;
                    }
                    if (c != ',') fail("expected ',' in header");
                    // A comma after the eighth dimension announces a ninth, so rank 8 passes and
                    // rank 9 fails before its number is read.
                    if (r.shape.size() == 8) fail("tensor rank exceeds the Zevo rank limit");
                    ++position_;
                }
            }
        } else if (bit == kOffsets) {
            expect('[');
            r.data_begin = parse_integer();
            expect(',');
            r.data_end = parse_integer();
            expect(']');
        } else {
            fail("unknown tensor field '" + key + "'");
        }
        fields |= bit;
        if (!next_member()) break;
    }
    if (fields != (kDtype | kShape | kOffsets)) fail("tensor '" + name + "' must define dtype, shape, and data_offsets");
    r.element_count = ag_numel(kName, r.shape, line_);
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(r.element_count, tensor_dtype_size(r.dtype), &bytes)) fail("tensor size overflow");
    // The order is tested first because the unsigned subtraction would wrap if the end came before
    // the beginning. For example, F32 with shape [2,3] has 6 elements and 24 bytes, so offsets
    // [8,32] match and [8,30] do not.
    if (r.data_end < r.data_begin || r.data_end - r.data_begin != bytes) {
        fail("tensor '" + name + "' byte range does not match its dtype and shape");
    }
    return r;
}

// Only string values are accepted; a number or a nested object fails in parse_string. Values are
// measured and discarded, while keys are kept just long enough to find duplicates.
void SafetensorsHeaderParser::parse_metadata() {
    expect('{');
    if (peek() == '}') {
        ++position_;
        return;
    }
    std::unordered_set<std::string> keys;
    for (;;) {
        std::string key = parse_string();
        if (key.size() > kMetadataTextLimit) fail("metadata key is too long");
        if (keys.count(key)) fail("duplicate metadata key '" + key + "'");
        expect(':');
        if (parse_string().size() > kMetadataTextLimit) fail("metadata value is too long");
        keys.insert(std::move(key));
        const int c = peek();
        // The current key is already in the set, so the limit itself is allowed and only a comma
        // announcing one more entry fails. peek leaves that comma for next_member.
        if (c == ',' && keys.size() >= kMetadataEntryLimit) fail("metadata contains too many entries");
        if (!next_member()) return;
    }
}

// Stops at the first non-digit without judging it. In "1.5" or "1e3" the '.' or 'e' is left for
// the caller, which expects a comma or bracket and fails; a minus sign fails at once.
uint64_t SafetensorsHeaderParser::parse_integer() {
    const int first = peek();
    if (first < 0 || !is_digit(static_cast<unsigned char>(first))) fail("expected a non-negative integer");
    // "0" alone is valid, "00" and "07" are not.
    if (first == '0' && position_ + 1 < text_.size() && is_digit(static_cast<unsigned char>(text_[position_ + 1]))) {
        fail("integers may not contain leading zeroes");
    }
    uint64_t v = 0;
    while (position_ < text_.size() && is_digit(static_cast<unsigned char>(text_[position_]))) {
        const uint64_t digit = static_cast<uint64_t>(text_[position_] - '0');
        // 18446744073709551615 still fits; with a final 6 instead, the multiplication gives
        // 18446744073709551610 and the addition overflows.
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, digit, &v)) {
            fail("integer exceeds uint64 range");
        }
        ++position_;
    }
    return v;
}

uint32_t SafetensorsHeaderParser::parse_hex4() {
    // position_ does not exceed the text size here, so the subtraction cannot wrap.
    if (text_.size() - position_ < 4) fail("truncated Unicode escape");
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        const auto c = static_cast<unsigned char>(text_[position_ + k]);
        uint32_t d;
        if (is_digit(c)) d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else fail("invalid Unicode escape");
        v = (v << 4) | d;
    }
    position_ += 4;
    return v;
}

// Returns the decoded bytes, not the source text. Raw bytes are copied unchecked in the loop, and
// the UTF-8 test runs once over the finished string, so each path out must pass through it.
std::string SafetensorsHeaderParser::parse_string() {
    if (peek() != '"') fail("expected JSON string");
    ++position_;
    std::string out;
    for (;;) {
        if (position_ >= text_.size()) fail("unterminated header string");
        const auto c = static_cast<unsigned char>(text_[position_]);
        if (c == '"') {
            ++position_;
            break;
        }
        // c is unsigned, so the bytes of multi-byte characters (0x80 and up) are not taken for
        // control characters.
        if (c < 0x20) fail("unescaped control character in header string");
        if (c != '\\') {
            out += static_cast<char>(c);
            ++position_;
            continue;
        }
        if (++position_ >= text_.size()) fail("truncated string escape");
        const char e = text_[position_++];
        switch (e) {
        case '"': out += '"'; break;
        case '/': out += '/'; break;
        case '\\': out += '\\'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            uint32_t cp = parse_hex4();
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // The length is tested first so that both lookups stay inside the text.
                if (text_.size() - position_ < 2 || text_[position_] != '\\' || text_[position_ + 1] != 'u') {
                    fail("high surrogate is not followed by a low surrogate");
                }
                position_ += 2;
                const uint32_t low = parse_hex4();
                if (low < 0xDC00 || low > 0xDFFF) fail("high surrogate is not followed by a low surrogate");
                cp = 0x10000 + (cp - 0xD800) * 1024 + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                fail("isolated low surrogate in header string");
            }
            append_utf8(out, cp);
            break;
        }
        default: fail("invalid string escape");
        }
    }
    // NUL is a valid character to the UTF-8 rule; its own message comes second.
    const bool has_nul = std::memchr(out.data(), 0, out.size()) != nullptr;
    // A NUL can only come from an escape, since a raw one was refused as a control character.
    if (has_nul) {
        // With each NUL replaced by a plain space, the remaining bytes alone decide which of the
        // two messages is raised.
        std::string probe = out;
        std::replace(probe.begin(), probe.end(), '\0', ' ');
        if (!checkpoint_strict_utf8(probe)) fail("header string is not valid UTF-8");
        fail("header strings may not contain NUL");
    }
    if (!checkpoint_strict_utf8(out)) fail("header string is not valid UTF-8");
    return out;
}

SafetensorsFileInfo safetensors_read_file_info(const std::string& path, ZevoRegularFileReader& stream,
                                               int32_t line) {
    switch (stream.open(path)) {
    case ZevoRegularOpen::ok: break;
    case ZevoRegularOpen::symlink: fail("refusing to read a symlink", line);
    case ZevoRegularOpen::not_regular: fail("path must be a regular file", line);
    case ZevoRegularOpen::cannot_open: fail("cannot open file", line);
    }
    SafetensorsFileInfo info;
    info.file_size = stream.size();
    // 10 is the 8-byte length plus the shortest object, "{}". It also keeps file_size - 8 below
    // from wrapping.
    if (info.file_size < 10 || info.file_size > kSafetensorsFileLimit) fail("invalid or oversized file", line);
    info.modified_time = stream.modified_ns();
    unsigned char prefix[8];
    if (stream.read_full(prefix, 8) != 8) fail("truncated file", line);
    // A plain copy is enough because safetensors_format.h asserts a little-endian host.
    std::memcpy(&info.header_length, prefix, 8);
    // Must come before the header buffer is allocated, so a corrupt length cannot request more
    // than the header limit.
    if (info.header_length < 2 || info.header_length > kSafetensorsHeaderLimit ||
        info.header_length > info.file_size - 8) {
        fail("invalid header length", line);
    }
    std::string header(info.header_length, '\0');
    if (stream.read_full(header.data(), header.size()) != static_cast<long long>(header.size())) {
        fail("truncated file", line);
    }
    info.records = SafetensorsHeaderParser(header, line).parse();
    info.data_start = info.header_length + 8;
    info.data_length = info.file_size - info.data_start;

    // Pointers are sorted rather than the records, which keeps info.records in header order; the
    // vector must not grow while they are in use.
    std::vector<const SafetensorsRecord*> order;
    order.reserve(info.records.size());
    for (const SafetensorsRecord& r : info.records) order.push_back(&r);
    std::sort(order.begin(), order.end(), [](const SafetensorsRecord* a, const SafetensorsRecord* b) {
        return a->data_begin != b->data_begin ? a->data_begin < b->data_begin : a->data_end < b->data_end;
    });
    uint64_t expected = 0;
    for (const SafetensorsRecord* r : order) {
        // Each range must start where the previous one ended. With 32 data bytes, [0,24) and
        // [24,32) pass; a second start of 20 is an overlap and 28 a gap.
        if (r->data_begin != expected || r->data_end > info.data_length) {
            fail("tensor data offsets contain a gap, overlap, or out-of-range byte", line);
        }
        // Keeps element_count * 8 below within 64 bits.
        if (r->element_count > (1ull << 61) - 1) fail("temporary tensor size overflow", line);
        expected = r->data_end;
        info.max_temporary_bytes = std::max(info.max_temporary_bytes, r->element_count * 8);
    }
    // Catches bytes left over after the last tensor.
    if (expected != info.data_length) fail("tensor data does not cover the complete byte buffer", line);
    uint64_t sum = 0;
    // The sum is not kept; the check lets the loader add the same two numbers for its memory
    // preflight without overflow.
    if (__builtin_add_overflow(info.data_length, info.max_temporary_bytes, &sum)) {
        fail("aggregate memory size overflow", line);
    }
    return info;
}

namespace {

void seek_record(ZevoRegularFileReader& stream, const SafetensorsFileInfo& info, const SafetensorsRecord& record,
                 int32_t line) {
    uint64_t offset = 0;
    if (__builtin_add_overflow(info.data_start, record.data_begin, &offset)) fail("file size overflow", line);
    // Keeps the offset representable as a signed 64-bit value before seeking.
    if (offset > static_cast<uint64_t>(INT64_MAX)) fail("file offset exceeds platform limits", line);
    if (!stream.seek(offset)) fail("failed seeking tensor data", line);
}

}  // namespace

// dest must have room for element_count times the element size. Bytes land there before they are
// checked, so after a throw it may hold partial or non-finite data that the caller has to discard.
void safetensors_read_record_bytes(ZevoRegularFileReader& stream, const SafetensorsFileInfo& info,
                                   const SafetensorsRecord& record, unsigned char* dest, int32_t line) {
    // Pieces small enough to be checked while they are still in cache.
    constexpr uint64_t kPieceBytes = uint64_t{1} << 20;
    // Records arrive in header order, which need not be file order, so each one seeks to its own
    // start.
    seek_record(stream, info, record, line);
    const std::size_t size = tensor_dtype_size(record.dtype);
    // Whole elements per piece: 131072 for float64, 262144 for float32 and 524288 for the 16-bit
    // types.
    const uint64_t per_piece = kPieceBytes / size;
    for (uint64_t first = 0; first < record.element_count; first += per_piece) {
        const uint64_t count = std::min(per_piece, record.element_count - first);
        const std::size_t bytes = static_cast<std::size_t>(count * size);
        unsigned char* at = dest + first * size;
        // A short read, as when the file shrank after its header was checked, fails here before
        // the piece is examined.
        if (stream.read_full(at, bytes) != static_cast<long long>(bytes)) fail("truncated file", line);
        // The null out makes decode_chunk check only, leaving the bytes in dest unchanged. The
        // dtype is chosen once per piece, not per element.
        switch (record.dtype) {
        case TensorDType::float64: decode_chunk<TensorDType::float64>(at, count, nullptr, line); break;
        case TensorDType::float32: decode_chunk<TensorDType::float32>(at, count, nullptr, line); break;
        case TensorDType::float16: decode_chunk<TensorDType::float16>(at, count, nullptr, line); break;
        case TensorDType::bfloat16: decode_chunk<TensorDType::bfloat16>(at, count, nullptr, line); break;
        }
    }
}

}  // namespace ZevoStd
