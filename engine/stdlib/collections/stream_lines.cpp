// Line splitting for streams.

#include "stdlib/collections/stream_lines.h"

#include <string>

#include "vm/gc.h"
#include "vm/objects.h"

namespace ZevoStd {

GCArray* split_stream_lines(std::string_view text) {
    GCArray* out = GC::allocate<GCArray>();
    std::size_t start = 0;
    // "a\n\nb\n" gives "a", "" and "b": start then equals the size and the loop ends. Without a
    // final line feed, nl is the size and start ends one past it.
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        out->elements.push_back(Value::string(std::string(text.substr(start, nl - start))));
        start = nl + 1;
    }
    return out;
}

}  // namespace ZevoStd
