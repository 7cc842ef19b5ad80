// json_path, dict_get_path, json_has_path, json_set_path, json_delete_path
// and json_merge_patch.

#include <string>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/json_path.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// An index at or past this bound would make json_set_path grow an array to
// more elements than any script plausibly means (each one 8 bytes).
constexpr uint64_t kMaxGrownLength = uint64_t{1} << 24;

Value get_path(const char* name, const Value* args, int argc, int line) {
    // The argument count is checked here because the two table rows that lead to this helper state
    // no counts of their own.
    need_args(name, argc, 2, 3, line);
    const std::string& path = need_str_ref(name, args[1], 1, line);
    const Value* slot = json_path_find(args[0], path, line, name);
    // Presence decides, not the value: for {a: nil}, the path "a" with default 5 returns nil,
    // since the slot exists.
    if (slot) return *slot;
    return argc > 2 ? args[2] : Value::nil();
}

Value b_json_path(const char* self, const Value* args, int argc, int line) { return get_path(self, args, argc, line); }
Value b_dict_get_path(const char* self, const Value* args, int argc, int line) { return get_path(self, args, argc, line); }

Value b_json_has_path(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[1], 1, line);
    // A key or element that holds nil counts as present, which lets a script tell it apart from an
    // absent one.
    return Value::boolean(json_path_find(args[0], path, line, "json_has_path") != nullptr);
}

// Makes the slot hold a container of the wanted kind, dropping what it held.
void ensure_container(Value& slot, bool array) {
    // A container of the right kind is kept with its contents; anything else in the slot is
    // replaced by an empty one.
    if (array ? slot.is_arr() : slot.is_dict()) return;
    slot = array ? Value::object(GC::allocate<GCArray>()) : Value::object(GC::allocate<GCDict>());
}

Value b_json_set_path(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[1], 1, line);
    // The whole path is read before anything is copied, so a syntax error in a late step costs no
    // copying.
    std::vector<JsonPathToken> tokens = json_path_tokenize(path, line, self);
    // Copied so that the result shares no array or dict with the new value, even when a script
    // passes the same container as both value and new_value.
    Value fresh = json_deep_copy(args[2], line, self);
    // A root path replaces everything, so the copied new value is the whole result.
    if (tokens.empty()) return fresh;
    Value root = json_deep_copy(args[0], line, self);
    Value* slot = &root;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const JsonPathToken& tok = tokens[i];
        const bool last = i + 1 == tokens.size();
        ensure_container(*slot, tok.is_index);
        if (tok.is_index) {
            auto& elements = slot->as_array()->elements;
            if (tok.index >= elements.size()) {
                // The bound applies only when the array would have to grow; an element already
                // present can be set at any index. The last index that can cause growth is
                // 16777215, a number the message spells out and which must follow kMaxGrownLength.
                if (tok.index >= kMaxGrownLength) {
                    throw JitThrow(std::string(self) + "(): array index " + std::to_string(tok.index) +
                                       " is too large to grow the array (limit 16777215)",
                                   line);
                }
                // The gap is filled with nil: setting index 3 of [1] gives [1, nil, nil, new
                // value].
                elements.resize(static_cast<std::size_t>(tok.index) + 1, Value::nil());
            }
            // Taken after the resize, which may move the elements and would leave an earlier
            // pointer dangling.
            slot = &elements[static_cast<std::size_t>(tok.index)];
        } else {
            auto& entries = slot->as_dict()->entries;
            // An existing entry is left alone, so its other contents survive. A new one starts as
            // nil, and the next step turns it into the container it needs.
            slot = &entries.try_emplace(tok.key, Value::nil()).first->second;
        }
        // Setting "a.b[1]" to 7 in {a: 1} replaces the 1 with a dict, adds b as an array, grows it
        // to two elements and gives {a: {b: [nil, 7]}}.
        if (last) *slot = fresh;
    }
    return root;
}

Value b_json_delete_path(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[1], 1, line);
    std::vector<JsonPathToken> tokens = json_path_tokenize(path, line, self);
    // Removing the root leaves nothing to return but nil.
    if (tokens.empty()) return Value::nil();
    Value root = json_deep_copy(args[0], line, self);
    // When the path addresses nothing, the script gets back an unchanged copy and no error.
    json_delete_path_in_place(root, tokens, 0);
    return root;
}

Value b_json_merge_patch(const char*, const Value* args, int, int line) {
    return json_merge_patch_value(args[0], args[1], line, "json_merge_patch");
}

// The json_path and dict_get_path rows give no argument counts; get_path enforces two to three
// itself.
constexpr BuiltinEntry kEntries[] = {
    named<"json_path", b_json_path>("json_path(value, path, [default])",
        "Returns the value at a JSON path, or the default when it is absent."),
    named<"dict_get_path", b_dict_get_path>("dict_get_path(value, path, [default])",
        "Alias for json_path."),
    named<"json_has_path", b_json_has_path, 2, 2>("json_has_path(value, path)",
        "Checks whether a JSON path addresses a value."),
    named<"json_set_path", b_json_set_path, 3, 3>("json_set_path(value, path, new_value)",
        "Returns a copy of a value with a new value stored at a JSON path."),
    named<"json_delete_path", b_json_delete_path, 2, 2>("json_delete_path(value, path)",
        "Returns a copy of a value without what a JSON path addresses."),
    named<"json_merge_patch", b_json_merge_patch, 2, 2>("json_merge_patch(target, patch)",
        "Applies a JSON merge patch and returns the result."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> json_path_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
