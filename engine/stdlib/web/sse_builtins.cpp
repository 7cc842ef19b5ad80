// Server-sent events read from one finished text (a captured response
// body): the events as dictionaries, or only their data payloads.

#include <string>
#include <string_view>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The data views point into the text being parsed, so that text must outlive the state; the other
// fields are copies. pending becomes true with the first field line, which keeps runs of blank
// lines from producing empty events.
struct SseState {
    std::string type, id, retry;
    std::vector<std::string_view> data;
    bool pending = false;
};

// An empty view passes, so the caller tests for emptiness first.
bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void sse_flush_event(GCArray* out, SseState& s) {
    if (!s.pending) return;
    GCDict* event = GC::allocate<GCDict>();
    event->entries["event"] = Value::string(s.type.empty() ? std::string("message") : s.type);
    std::string data;
    // Several data lines form one payload: "a" and "b" become "a\nb", with no line feed at the
    // end. Without a data line the entry is still stored, as "".
    for (std::size_t i = 0; i < s.data.size(); ++i) {
        if (i) data.push_back('\n');
        data.append(s.data[i]);
    }
    event->entries["data"] = Value::string(std::move(data));
    if (!s.id.empty()) event->entries["id"] = Value::string(s.id);
    if (!s.retry.empty()) {
        // "3000" becomes the number 3000, while "3s" stays a string. Summing in a double lets a
        // very long run of digits lose precision instead of overflowing an integer.
        if (all_digits(s.retry)) {
            double n = 0;
            for (char c : s.retry) n = n * 10 + (c - '0');
            event->entries["retry"] = Value::number(n);
        } else {
            event->entries["retry"] = Value::string(s.retry);
        }
    }
    out->elements.push_back(Value::object(event));
    // The reset clears id and retry too, so neither carries over to the next event.
    s = SseState();
}

GCArray* parse_events(std::string_view text) {
    GCArray* out = GC::allocate<GCArray>();
    SseState s;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // This must come before the blank-line test, or the lone '\r' between CRLF events would
        // not end an event.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            sse_flush_event(out, s);
            continue;
        }
        // A comment line leaves pending alone, so a block of comments gives no event.
        if (line[0] == ':') continue;
        const std::size_t colon = line.find(':');
        const std::string_view field = line.substr(0, colon);
        std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        // Only one space is dropped: "data:  x" keeps " x".
        if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
        // Set for unknown fields as well, so a block with only such a field still gives a
        // "message" event with empty data.
        s.pending = true;
        if (field == "event") {
            s.type = value;
        } else if (field == "data") {
            s.data.push_back(value);
        } else if (field == "id") {
            s.id = value;
        } else if (field == "retry") {
            s.retry = value;
        }
    }
    // Text may stop without a closing blank line; the last event is then emitted here, and nothing
    // is added if none is pending.
    sse_flush_event(out, s);
    return out;
}

Value b_sse_parse(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 1, 1, line);
    return Value::object(parse_events(need_str_ref(self, args[0], 0, line)));
}

Value b_sse_data(const char* self, const Value* args, int argc, int line) {
    const bool parse_json = argc == 2 && args[1].truthy();
    // Text that is not a string fails as sse_parse's argument.
    const Value events = b_sse_parse("sse_parse", args, 1, line);
    GCArray* out = GC::allocate<GCArray>();
    std::size_t position = 0;
    for (const Value& event : events.as_array()->elements) {
        // Counted before the "[DONE]" skip, so the number in an error is the event's one-based
        // place in sse_parse's result, not in this output.
        ++position;
        std::string data = event.as_dict()->entries["data"].to_str();
        if (data == "[DONE]") continue;
        if (!parse_json) {
            out->elements.push_back(Value::string(std::move(data)));
            continue;
        }
        try {
            // The parser is given a pointer to data, which is local to this round of the loop, so
            // it has to finish within it.
            JsonParser parser{&data, 0, line};
            out->elements.push_back(parser.parse_document());
        } catch (const JitThrow& e) {
            throw JitThrow(std::string(self) + "(): event " + std::to_string(position) + ": " + e.message, line);
        }
    }
    return Value::object(out);
}

// sse_parse is listed without argument counts and calls need_args itself; sse_data gives 1 and 2
// here and makes no such call.
constexpr BuiltinEntry kEntries[] = {
    named<"sse_parse", b_sse_parse>("sse_parse(text)",
        "Parses server-sent event text into {event, data, id, retry} dictionaries."),
    named<"sse_data", b_sse_data, 1, 2>("sse_data(text, [parse_json])",
        "Returns the data fields of server-sent events, optionally parsed as JSON."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> sse_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
