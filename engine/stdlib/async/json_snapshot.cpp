/*
 * Turns a script value into JSON text within fixed limits and writes bytes to a temporary file
 * that outlives the call. The encoder walks the value recursively and sends all text through one
 * append method, which is where the size limit is enforced. Its text, node count and set of open
 * containers carry over between calls, so one encoder serves one value and is of no further use
 * after a failure.
 */
#include "stdlib/async/json_snapshot.h"

#include <cmath>
#include <exception>
#include <optional>

#include "platform/temp_file.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

void AsyncJsonSnapshotEncoder::fail(const std::string& message) const {
    throw JitThrow("async_zevo(): input " + message, line);
}

void AsyncJsonSnapshotEncoder::append(const char* data, std::size_t size) {
    // The inner min keeps the subtraction from wrapping. With 10 bytes of room and 25 to add, 10
    // are stored and the call then fails; text that fills the limit exactly is accepted.
    const std::size_t room = kMaxBytes - std::min(kMaxBytes, out.size());
    out.append(data, std::min(room, size));
    if (size > room) fail("exceeds 64 MiB JSON snapshot limit");
}

void AsyncJsonSnapshotEncoder::append_string(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    append("\"", 1);
    // Runs of bytes that need no escape go out in one piece.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The unsigned type matters: bytes from 0x80 up would be negative as signed chars and be
        // taken for control characters. They pass through unchanged. For a"b, the quote at index 1
        // flushes a, moves run to 2, and b goes out after the loop.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        append(text.data() + run, i - run);
        run = i + 1;
        char esc[6] = {'\\', 0, 0, 0, 0, 0};
        std::size_t n = 2;
        switch (c) {
        case '"': esc[1] = '"'; break;
        case '\\': esc[1] = '\\'; break;
        case 0x08: esc[1] = 'b'; break;
        case 0x09: esc[1] = 't'; break;
        case 0x0A: esc[1] = 'n'; break;
        case 0x0C: esc[1] = 'f'; break;
        case 0x0D: esc[1] = 'r'; break;
        default:
            esc[1] = 'u';
            esc[2] = esc[3] = '0';
            esc[4] = kHex[c >> 4];
            esc[5] = kHex[c & 15];
            n = 6;
            break;
        }
        append(esc, n);
    }
    append(text.data() + run, text.size() - run);
    append("\"", 1);
}

void AsyncJsonSnapshotEncoder::encode(const Value& v, std::uint64_t depth) {
    // Every value counts as a node, containers included, but dict keys do not. The millionth node
    // still passes.
    if (++node_count > kMaxNodes) fail("exceeds JSON node limit");
    // The depth limit also bounds this function's own recursion; depth 128 is accepted and 129
    // refused.
    if (depth > kMaxDepth) fail("exceeds JSON nesting limit");
    if (v.is_nil()) return append("null", 4);
    if (v.is_true()) return append("true", 4);
    if (v.is_false()) return append("false", 5);
    if (v.is_num()) {
        const double x = v.as_num();
        // JSON has no notation for infinities or NaN.
        if (!std::isfinite(x)) fail("contains a non-finite number");
        std::string text;
        json_append_number(text, x);
        return append(text.data(), text.size());
    }
    if (v.is_str()) return append_string(v.as_string()->str);
    if (!v.is_arr() && !v.is_dict()) fail("supports only nil, bool, finite number, string, array, and dict values");
    const GCObject* self = v.as_obj();
    if (!visiting.insert(self).second) fail("contains a cyclic array or dict");
    if (v.is_arr()) {
        append("[", 1);
        bool first = true;
        for (const Value& e : v.as_array()->elements) {
            if (!first) append(",", 1);
            first = false;
            encode(e, depth + 1);
        }
        append("]", 1);
    } else {
        append("{", 1);
        bool first = true;
        for (const auto& [key, value] : v.as_dict()->entries) {
            if (!first) append(",", 1);
            first = false;
            append_string(key);
            append(":", 1);
            encode(value, depth + 1);
        }
        append("}", 1);
    }
    // The set holds just the containers on the path from the root to here. Removing this one on
    // the way out lets [b, b] write b twice, while a list inside itself is caught at its second
    // insert.
    visiting.erase(self);
}

std::string async_write_snapshot_temp(const std::string& bytes, const char* suffix, int line) {
    // As every temporary file: exclusive, 0600 and a random name, so no one
    // sharing the folder can take the names in advance.
    std::optional<ZevoTempFile> file;
    try {
        file.emplace("async_isolate_", suffix);
    } catch (const std::exception&) {
        throw JitThrow("async_zevo(): cannot create isolated snapshot file", line);
    }
    if (!file->write_all(bytes) || !file->close())
        throw JitThrow("async_zevo(): cannot write isolated snapshot file", line);
    // Must follow the successful write and close: until this call the file is still dropped when
    // an error is thrown.
    file->keep();
    return file->path();
}

}  // namespace ZevoStd
