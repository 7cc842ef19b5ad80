// Retrieval-augmented prompts: a vector search over embedded documents
// turned into a context text, ranked source records and chat messages. The
// script brings the query embedding and the documents; nothing here calls a
// service. Retrieval and the sources are the builtins themselves, called
// directly, so their errors keep their own names.

#include <cstdint>
#include <string>
#include <string_view>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/ai/llm_requests.h"
#include "stdlib/ai/vector_search.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Fallback for both b_rag_prepare and b_rag_messages. A system argument from the script replaces
// it whole rather than adding to it.
constexpr const char* kDefaultSystem =
    "Answer using only the provided context. If the context is insufficient, say you do not know.";
constexpr int kDefaultK = 3;

// Reads k under the calling builtin's name and argument index, so a k that is not a number is not
// reported as an argument of vector_search.
double read_k(const char* name, const Value& v, int index, int line) {
    return vector_search_k(need_num(name, v, index, line));
}

// Options are positional: one counts as given only when argc reaches past its index, so a script
// that wants a later option must pass those before it. A given argument goes through need_str,
// with no value that stands for the default.
std::string optional_str(const char* name, const Value* args, int argc, int index, const char* fallback, int line) {
    return argc > index ? need_str(name, args[index], index, line) : std::string(fallback);
}

// Packs the settings back into script values, since b_vector_search takes the same argument array
// as any builtin. Callers read the result as an array of dicts holding "item", "index" and
// "score".
Value retrieve(const Value& query, const Value& docs, double k, const std::string& embedding_field, int line) {
    const Value search_args[] = {query, docs, Value::number(k), Value::string(embedding_field)};
    return b_vector_search("vector_search", search_args, 4, line);
}

// The pointer refers to the value inside the dict, and null means the key is absent. The dict
// itself must not be null.
const Value* dict_find(const GCDict* d, const std::string& key) {
    const auto it = d->entries.find(key);
    return it == d->entries.end() ? nullptr : &it->second;
}

// The text of retrieved item `result` (1-based) for builtin `name`.
std::string rag_item_text(const char* name, const Value& item, const std::string& text_field, std::size_t result,
                          int line) {
    // A plain string document is its own text, so text_field plays no part for it.
    if (item.is_str()) return item.as_string()->str;
    if (!item.is_dict()) {
        throw JitThrow(std::string(name) + "(): result " + std::to_string(result) + " must be a dict or string", line);
    }
    const Value* text = dict_find(item.as_dict(), text_field);
    if (!text) {
        throw JitThrow(std::string(name) + "(): result " + std::to_string(result) + " missing '" + text_field +
                           "' text field",
                       line);
    }
    // The field need not hold a string, because other values are turned into their text form here.
    return text->to_str();
}

// Relies on every hit having an "item" key, as there is no null check. The reference points into
// the hit, so the hit must outlive it.
const Value& hit_item(const Value& hit) { return *dict_find(hit.as_dict(), "item"); }

// The one place that fixes the layout of the user message, so rag_prepare and rag_messages produce
// the same prompt for the same context and question.
std::string user_prompt(std::string_view context, std::string_view question) {
    std::string out = "Context:\n";
    out += context;
    out += "\n\nQuestion:\n";
    out += question;
    return out;
}

Value message(const char* role, std::string content) {
    GCDict* out = GC::allocate<GCDict>();
    out->entries["role"] = Value::string(role);
    out->entries["content"] = Value::string(std::move(content));
    return Value::object(out);
}

// "[i] header\ntext" per source, a blank line between them; a title wins
// over an id, and a source with neither gets the bare number.
std::string numbered_context(const GCArray* sources) {
    std::string out;
    // Counts every source, including those skipped below, so the printed number stays equal to the
    // source's rank in the list.
    std::size_t i = 0;
    for (const Value& source : sources->elements) {
        ++i;
        // Expects each element to be a dict, which holds for the output of b_rag_sources, the only
        // caller's input.
        const GCDict* record = source.as_dict();
        const Value* text = dict_find(record, "text");
        if (!text) continue;
        // The separator goes before an entry rather than after it, so the text has no blank line
        // at either end of the list. A first source titled Setup with the text Run it becomes "[1]
        // Setup", a line break, then "Run it".
        if (!out.empty()) out += "\n\n";
        out += '[';
        out += std::to_string(i);
        out += ']';
        if (const Value* title = dict_find(record, "title")) {
            out += ' ';
            title->append_to(out);
        } else if (const Value* id = dict_find(record, "id")) {
            out += ' ';
            id->append_to(out);
        }
        out += '\n';
        text->append_to(out);
    }
    return out;
}

// Joins the bare texts with blank lines, without the numbers and titles that numbered_context
// adds. No hits give an empty string.
Value b_rag_context(const char* self, const Value* args, int argc, int line) {
    const double k = argc > 2 ? read_k(self, args[2], 2, line) : kDefaultK;
    const std::string embedding_field = optional_str(self, args, argc, 3, "embedding", line);
    const std::string text_field = optional_str(self, args, argc, 4, "text", line);
    const Value hits = retrieve(args[0], args[1], k, embedding_field, line);
    std::string out;
    std::size_t r = 0;
    for (const Value& hit : hits.as_array()->elements) {
        // Tests the text built so far, not the hit number, so empty texts at the start add no
        // blank lines: an empty text followed by A gives just A.
        if (!out.empty()) out += "\n\n";
        // The counter is raised before use, so an error about the first hit says result 1.
        out += rag_item_text(self, hit_item(hit), text_field, ++r, line);
    }
    return Value::string(std::move(out));
}

Value b_rag_sources(const char* self, const Value* args, int argc, int line) {
    // The row in kEntries carries no bounds for this builtin, so the count is checked here, before
    // args[0] and args[1] are read.
    need_args(self, argc, 2, 6, line);
    const double k = argc > 2 ? read_k(self, args[2], 2, line) : kDefaultK;
    const std::string embedding_field = optional_str(self, args, argc, 3, "embedding", line);
    const std::string text_field = optional_str(self, args, argc, 4, "text", line);
    const std::string title_field = optional_str(self, args, argc, 5, "title", line);
    const Value hits = retrieve(args[0], args[1], k, embedding_field, line);
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(hits.as_array()->elements.size());
    for (const Value& hit : hits.as_array()->elements) {
        const GCDict* h = hit.as_dict();
        const Value& item = *dict_find(h, "item");
        // Taken from the records already stored, so ranks run 1, 2, 3 in the order the search
        // returned the hits. The same number appears in the error for a bad item.
        const std::size_t rank = out->elements.size() + 1;
        GCDict* record = GC::allocate<GCDict>();
        record->entries["rank"] = Value::number(static_cast<double>(rank));
        record->entries["item"] = item;
        // One item without usable text throws and ends the whole call, so the script never gets a
        // partial list.
        record->entries["text"] = Value::string(rag_item_text(self, item, text_field, rank, line));
        // Index and score come straight from the hit. Both are dereferenced unchecked, so
        // b_vector_search has to supply them.
        record->entries["index"] = *dict_find(h, "index");
        record->entries["score"] = *dict_find(h, "score");
        // A string document has no fields to read, so its record carries neither id nor title.
        if (item.is_dict()) {
            const GCDict* doc = item.as_dict();
            if (const Value* id = dict_find(doc, "id")) record->entries["id"] = *id;
            // An empty title_field switches titles off, and numbered_context then falls back to
            // the id. Otherwise the value is stored under "title" whatever the source field is
            // called, because that is the key numbered_context looks for.
            if (!title_field.empty()) {
                if (const Value* title = dict_find(doc, title_field)) record->entries["title"] = *title;
            }
        }
        out->elements.push_back(Value::object(record));
    }
    return Value::object(out);
}

Value b_rag_prepare(const char* self, const Value* args, int argc, int line) {
    // Held as an own copy because it is moved into the result at the end.
    std::string question = need_str(self, args[0], 0, line);
    const double k = argc > 3 ? read_k(self, args[3], 3, line) : kDefaultK;
    const std::string embedding_field = optional_str(self, args, argc, 4, "embedding", line);
    const std::string text_field = optional_str(self, args, argc, 5, "text", line);
    const std::string title_field = optional_str(self, args, argc, 7, "title", line);
    // Reorders the arguments for rag_sources, which has no question in front and no system text.
    // Here system sits at index 6 and title_field at 7, while there title_field is at 5. All six
    // are passed, so the defaults over there do not apply.
    const Value source_args[] = {args[1],
                                 args[2],
                                 Value::number(k),
                                 Value::string(embedding_field),
                                 Value::string(text_field),
                                 Value::string(title_field)};
    // Retrieval reports as rag_sources, which does it.
    const Value sources = b_rag_sources("rag_sources", source_args, 6, line);
    std::string context = numbered_context(sources.as_array());
    // Read only now, so retrieval errors come first.
    std::string system = optional_str(self, args, argc, 6, kDefaultSystem, line);

    GCArray* messages = GC::allocate<GCArray>();
    messages->elements.push_back(message("system", std::move(system)));
    // The prompt must be built before question and context are moved into the result below. After
    // those moves their contents can no longer be relied on.
    messages->elements.push_back(message("user", user_prompt(context, question)));
    GCDict* out = GC::allocate<GCDict>();
    out->entries["question"] = Value::string(std::move(question));
    out->entries["context"] = Value::string(std::move(context));
    out->entries["sources"] = sources;
    out->entries["messages"] = Value::object(messages);
    return Value::object(out);
}

// Works on a context text the script already has: no retrieval, and the text goes into the prompt
// unchanged.
Value b_rag_messages(const char* self, const Value* args, int argc, int line) {
    const std::string& question = need_str_ref(self, args[0], 0, line);
    const std::string& context = need_str_ref(self, args[1], 1, line);
    std::string system = optional_str(self, args, argc, 2, kDefaultSystem, line);
    // The pair is the system text, then the user text. The caller's name goes along to
    // b_llm_messages, so that errors raised there can carry rag_messages.
    const Value pair[] = {Value::string(std::move(system)), Value::string(user_prompt(context, question))};
    return b_llm_messages(self, pair, 2, line);
}

// The bounds count required and allowed arguments, so the upper one must grow with every option a
// function reads. rag_sources has none here and checks for itself.
constexpr BuiltinEntry kEntries[] = {
    named<"rag_context", b_rag_context, 2, 5>("rag_context(query, docs, [k], [embedding_field], [text_field])",
        "Builds a context text from the documents most similar to a query embedding."),
    named<"rag_sources", b_rag_sources>("rag_sources(query, docs, [k], [embedding_field], [text_field], [title_field])",
        "Returns source records of the documents most similar to a query embedding."),
    named<"rag_prepare", b_rag_prepare, 3, 8>("rag_prepare(question, query, docs, [k], [embedding_field], [text_field], [system], [title_field])",
        "Builds grounded context, sources, and chat messages for a RAG answer."),
    named<"rag_messages", b_rag_messages, 2, 3>("rag_messages(question, context, [system])",
        "Builds grounded chat messages from a question and a context text."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> rag_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
