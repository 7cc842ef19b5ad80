/*
 * Turns dictionaries into percent-encoded pairs joined by '&', and such text back into
 * dictionaries. Building sorts pointers to the entries by key and appends every pair to one
 * string; query and form output differ only in how a space is written and in one word of the
 * error. Parsing splits the raw text first and decodes each half afterwards, then leaves repeated
 * keys to parsed_dict_store. Both parsers share one decoder that reads '+' as a space, so query
 * text may use '+' although the query builder writes '%20'.
 */
#include "stdlib/web/query_text.h"

#include <algorithm>
#include <vector>

#include "vm/gc.h"
#include "stdlib/web/percent_coding.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void fail_nested(const char* name, const char* kind, int line) {
    throw JitThrow(std::string(name) + "(): nested arrays or dicts are not supported as " + kind + " values", line);
}

// build() unpacks a top-level array before calling this, so an array seen here sits inside another
// one. The test comes before the first write, so a refused value adds nothing to out.
void append_pair(std::string& out, const std::string& key, const Value& v, bool form, const char* kind,
                 int line, const char* name) {
    if (v.is_arr() || v.is_dict()) fail_nested(name, kind, line);
    // Even an empty key with a nil value writes '=', so out is non-empty after the first pair and
    // the separator cannot be missed.
    if (!out.empty()) out.push_back('&');
    percent_encode_append(out, key, form);
    out.push_back('=');
    if (v.is_nil()) return;
    if (v.is_str()) {
        percent_encode_append(out, v.as_string()->str, form);
    } else {
        percent_encode_append(out, v.to_str(), form);
    }
}

std::string build(const GCDict* dict, int line, const char* name, bool form) {
    const char* kind = form ? "form" : "query";
    std::vector<const std::pair<const std::string, Value>*> entries;
    entries.reserve(dict->entries.size());
    for (const auto& e : dict->entries) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string out;
    for (const auto* e : entries) {
        // An empty array writes no pair at all, so its key vanishes from the text. {b: ["x", "y"],
        // a: nil} gives "a=&b=x&b=y".
        if (e->second.is_arr()) {
            for (const Value& item : e->second.as_array()->elements) {
                append_pair(out, e->first, item, form, kind, line, name);
            }
        } else {
            append_pair(out, e->first, e->second, form, kind, line, name);
        }
    }
    return out;
}

Value parse_pairs(std::string_view text, int line, const char* name) {
    GCDict* out = GC::allocate<GCDict>();
    std::size_t start = 0;
    // The bound includes text.size() because start lands there after a trailing '&' and on empty
    // text; substr is still valid at that position and gives an empty piece, which is skipped.
    // "a=1&&b" gives the pieces "a=1", "" and "b", and the last is stored with an empty value.
    while (start <= text.size()) {
        std::size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        const std::string_view piece = text.substr(start, amp - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            // Only the first '=' splits, so "a=b=c" gives "a" and "b=c". Decoding after the split
            // keeps an escaped '&' or '=' as part of the key or value.
            std::string key = url_decode_component(piece.substr(0, eq), line, name);
            std::string value =
                eq == std::string_view::npos ? std::string() : url_decode_component(piece.substr(eq + 1), line, name);
            parsed_dict_store(out, std::move(key), std::move(value));
        }
        start = amp + 1;
    }
    return Value::object(out);
}

}  // namespace

void parsed_dict_store(GCDict* out, std::string key, std::string value) {
    auto [it, fresh] = out->entries.try_emplace(std::move(key), Value::nil());
    if (fresh) {
        it->second = Value::string(std::move(value));
        return;
    }
    if (!it->second.is_arr()) {
        GCArray* list = GC::allocate<GCArray>();
        // The earlier value must go into the list before the slot is overwritten, or it would be
        // lost. For a=1&a=2&a=3 the entry goes from "1" to ["1", "2"] to ["1", "2", "3"].
        list->elements.push_back(it->second);
        it->second = Value::object(list);
    }
    it->second.as_array()->elements.push_back(Value::string(std::move(value)));
}

std::string query_build_from_dict(const GCDict* dict, int line, const char* name) {
    return build(dict, line, name, false);
}

std::string form_build_from_dict(const GCDict* dict, int line, const char* name) {
    return build(dict, line, name, true);
}

Value query_parse_text(std::string text, int line, const char* name) {
    // The view points into the by-value parameter, which lives until the return. Without a '?' the
    // text is parsed from its start, so "a=1" and "/p?a=1#top" give the same dictionary.
    std::string_view view = text;
    if (const std::size_t q = view.find('?'); q != std::string_view::npos) view.remove_prefix(q + 1);
    if (const std::size_t h = view.find('#'); h != std::string_view::npos) view = view.substr(0, h);
    return parse_pairs(view, line, name);
}

Value form_parse_text(std::string_view text, int line, const char* name) { return parse_pairs(text, line, name); }

}  // namespace ZevoStd
