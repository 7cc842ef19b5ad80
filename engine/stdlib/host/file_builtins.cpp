// File reading and writing builtins: whole files as strings, lines, byte
// arrays and JSON documents.

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/text_file.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

// The display text of the content argument; a string is used in place.
class ContentText {
public:
    // For a string, view_ points into the string object of v, which must stay alive and unchanged
    // while this object is used. Other values are rendered into owned_ and viewed there.
    explicit ContentText(const Value& v) {
        if (v.is_str()) {
            view_ = v.as_string()->str;
        } else {
            owned_ = v.to_str();
            view_ = owned_;
        }
    }
    std::string_view view() const noexcept { return view_; }

private:
    std::string owned_;
    // May point into owned_, so an object is to be used as a local where it was built, not copied
    // elsewhere.
    std::string_view view_;
};

Value b_file_read(const char* self, const Value* args, int, int line) {
    return Value::string(read_text_file(need_str_ref(self, args[0], 0, line), line));
}

Value b_file_append(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const ContentText content(args[1]);
    append_file_for(path, content.view(), line, self);
    // The result counts bytes, so text with multi-byte characters gives more than its number of
    // characters.
    return Value::number(static_cast<double>(content.view().size()));
}

Value b_file_lines(const char* self, const Value* args, int, int line) {
    const std::string text = read_text_file(need_str_ref(self, args[0], 0, line), line);
    GCArray* out = GC::allocate<GCArray>();
    const std::string_view s = text;
    std::size_t start = 0;
    // Only '\n' splits, so a '\r' present in the text stays at the end of its line.
    for (std::size_t nl = s.find('\n'); nl != std::string_view::npos; nl = s.find('\n', start)) {
        out->elements.push_back(Value::string(std::string(s.substr(start, nl - start))));
        start = nl + 1;
    }
    // A final newline leaves start at the end and adds no empty line: "a\nb\n" gives two lines,
    // "a\n\nb" gives three, and an empty text gives an empty array.
    if (start < s.size()) out->elements.push_back(Value::string(std::string(s.substr(start))));
    return Value::object(out);
}

Value b_file_read_bytes(const char* self, const Value* args, int, int line) {
    const std::string bytes = read_binary_file_for(need_str_ref(self, args[0], 0, line), line, self);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(bytes.size());
    // Going through unsigned char keeps bytes from 128 up positive where char is signed: 0xFF
    // becomes 255, not -1.
    for (char c : bytes) out->elements.push_back(Value::number(static_cast<unsigned char>(c)));
    return Value::object(out);
}

// A non-null bad means the element has the wrong type and is shown in the message; null means a
// number out of range or with a fraction. n counts from one, so callers pass i + 1.
[[noreturn, gnu::cold, gnu::noinline]] void fail_byte(const char* self, std::size_t n, const Value* bad, int line) {
    std::string msg = std::string(self) + "(): byte ";
    msg += std::to_string(n);
    if (bad) {
        msg += " must be a number, got ";
        zevo_append_message_value(msg, *bad);
    } else {
        msg += " must be an integer from 0 to 255";
    }
    throw JitThrow(std::move(msg), line);
}

// Every element is checked before the file is touched, so a bad element
// leaves the target as it was.
Value b_file_write_bytes(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const GCArray* arr = need_arr(self, args[1], 1, line);
    std::string bytes;
    bytes.resize(arr->elements.size());
    for (std::size_t i = 0; i < arr->elements.size(); ++i) {
        const Value& v = arr->elements[i];
        if (!v.is_num()) fail_byte(self, i + 1, &v, line);
        const double d = v.as_num();
        // The negated range test also catches NaN, which fails both comparisons. It must precede
        // the cast, since converting an out-of-range double to unsigned char is undefined. 255
        // passes; 256, -1 and 1.5 do not.
        if (!(d >= 0.0 && d <= 255.0) || d != std::floor(d)) fail_byte(self, i + 1, nullptr, line);
        bytes[i] = static_cast<char>(static_cast<unsigned char>(d));
    }
    write_file_for(path, bytes, line, self);
    return Value::number(static_cast<double>(bytes.size()));
}

}  // namespace

Value b_file_read_json(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 1, 1, line);
    const std::string& path = need_str_ref(self, args[0], 0, line);
    try {
        const std::string text = read_text_file(path, line);
        // The parser holds a pointer to text, so text has to live until parse_document returns.
        JsonParser parser{&text, 0, line};
        return parser.parse_document();
    } catch (const JitThrow& e) {
        // Read and parse failures both get the builtin's name in front. The argument checks stand
        // outside the try, so their messages, which are given self already, are not prefixed
        // again.
        throw JitThrow(std::string(self) + "(): " + e.message, line);
    }
}

// Writes as file_write does, so its messages name file_write.
Value b_file_write_json(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 2, 2, line);
    const std::string& path = need_str_ref(self, args[0], 0, line);
    // The text is complete before the file is written, so a value that makes json_stringify_value
    // throw leaves the target as it was.
    const std::string text = json_stringify_value(args[1], line);
    write_file_for(path, text, line, "file_write");
    return Value::number(static_cast<double>(text.size()));
}

namespace {

// Builtins registered with two counts do not look at argc in their bodies; the ones registered
// without counts call need_args themselves. Moving an entry from one form to the other means
// changing the function too.
constexpr BuiltinEntry kEntries[] = {
    named<"file_read", b_file_read, 1, 1>(),
    alias<"read_file", "file_read", b_file_read, 1, 1>(),
    named<"file_write", b_file_write>(),
    alias<"write_file", "file_write", b_file_write>(),
    named<"file_append", b_file_append, 2, 2>(),
    alias<"append_file", "file_append", b_file_append, 2, 2>(),
    named<"file_lines", b_file_lines, 1, 1>(),
    named<"file_read_bytes", b_file_read_bytes, 1, 1>("file_read_bytes(path)",
        "Reads a file as an array of byte values."),
    named<"file_write_bytes", b_file_write_bytes, 2, 2>("file_write_bytes(path, bytes)",
        "Writes an array of byte values to a file."),
    named<"file_read_json", b_file_read_json>("file_read_json(path)",
        "Reads a file and parses it as JSON."),
    named<"file_write_json", b_file_write_json>("file_write_json(path, value)",
        "Writes a Zevo value to a file as JSON."),
};

}  // namespace

// kEntries names this function before its definition, so it needs an earlier declaration and has
// to stay outside the unnamed namespace.
Value b_file_write(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 2, 2, line);
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const ContentText content(args[1]);
    write_file_for(path, content.view(), line, self);
    return Value::number(static_cast<double>(content.view().size()));
}

// The table has static storage, so the span stays valid for the whole run.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> file_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
