// The path grammar: lookup applies each step as it is read, tokenizing reads
// the whole path first. Both share one step reader.

#include <string>
#include <utility>

#include "stdlib/data/json_path.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Reads one step of path at pos into tok; pos ends just past it.
void read_step(const std::string& path, uint64_t& pos, JsonPathToken& tok, int line, const char* name) {
    const uint64_t n = path.size();
    char c = path[pos];
    if (c == '[') {
        ++pos;
        if (pos == n) json_path_fail(name, "expected array index at byte " + std::to_string(pos), line);
        char d = path[pos];
        if (d == '"' || d == '\'') {
            tok.is_index = false;
            // The quoted reader also consumes the closing bracket, so this branch returns without
            // looking for one.
            tok.key = json_path_parse_quoted_key(path, pos, line, name);
            return;
        }
        // At least one digit is required, which refuses both "[]" and negative indexes.
        if (d < '0' || d > '9') json_path_fail(name, "expected array index at byte " + std::to_string(pos), line);
        uint64_t index = 0;
        while (pos < n && path[pos] >= '0' && path[pos] <= '9') {
            uint64_t digit = static_cast<uint64_t>(path[pos] - '0');
            // Tested before multiplying, because the unsigned product would wrap silently. With
            // index 1844674407370955161, a digit of 5 still fits and gives UINT64_MAX, while a
            // digit of 6 is refused.
            if (index > (UINT64_MAX - digit) / 10) json_path_fail(name, "array index is too large", line);
            index = index * 10 + digit;
            ++pos;
        }
        if (pos == n || path[pos] != ']') json_path_fail(name, "expected ] after array index", line);
        ++pos;
        // Only the field chosen by is_index is meaningful. A lookup reuses one token for all its
        // steps, so key may still hold the text of an earlier step.
        tok.is_index = true;
        tok.index = index;
        return;
    }
    if (c == '.') {
        ++pos;
        // A point must be followed by a bare name, so "a.", "a..b" and "a.[0]" are all errors.
        if (pos == n || path[pos] == '.' || path[pos] == '[') {
            json_path_fail(name, "expected key at byte " + std::to_string(pos), line);
        }
    }
    // A bare name: at the start or after a closing bracket (nothing else
    // can precede a byte that is neither a point nor a bracket).
    uint64_t start = pos;
    while (pos < n && path[pos] != '.' && path[pos] != '[') ++pos;
    tok.is_index = false;
    // The name runs up to the next point or opening bracket, so spaces, quotes and even a closing
    // bracket become part of the key. It cannot be empty here; an empty key has to be written in
    // quoted form.
    tok.key.assign(path, start, pos - start);
}

// Offset of the first step, 0 for the root-only paths handled by callers.
uint64_t first_step(const std::string& path, int line, const char* name) {
    // Callers rule out the empty path and a lone $ first, so path[0] exists here and a leading $
    // has a byte after it.
    if (path[0] != '$') return 0;
    // "$a" is refused rather than read as a key. A key that starts with $ at the front of a path
    // needs the form ["$a"].
    if (path[1] != '.' && path[1] != '[') json_path_fail(name, "expected . or [ after $", line);
    return 1;
}

bool is_root_path(const std::string& path) noexcept { return path.empty() || path == "$"; }

}  // namespace

void json_path_fail(const char* name, const std::string& message, int line) {
    std::string m = name;
    m += "(): ";
    m += message;
    throw JitThrow(std::move(m), line);
}

std::string json_path_parse_quoted_key(const std::string& path, uint64_t& pos, int line, const char* name) {
    const uint64_t n = path.size();
    const char quote = path[pos++];
    std::string key;
    for (;;) {
        if (pos >= n) json_path_fail(name, "unterminated quoted key", line);
        char c = path[pos++];
        // Only the kind of quote that opened the key closes it, so the other kind can appear
        // inside without an escape.
        if (c == quote) break;
        if (c == '\\') {
            if (pos >= n) json_path_fail(name, "unfinished escape in quoted key", line);
            char e = path[pos++];
            key += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            continue;
        }
        key += c;
    }
    if (pos >= n || path[pos] != ']') json_path_fail(name, "expected ] after quoted key", line);
    ++pos;
    return key;
}

// Each step is read and then applied at once, so the walk stops at the first absent one and never
// reads the rest. On {a: 1}, the path "b[x" returns null because b is missing, while "a[x" throws
// because its second step is read.
const Value* json_path_find(const Value& root, const std::string& path, int line, const char* name) {
    if (is_root_path(path)) return &root;
    uint64_t pos = first_step(path, line, name);
    const Value* slot = &root;
    JsonPathToken tok;
    while (pos < path.size()) {
        read_step(path, pos, tok, line, name);
        if (tok.is_index) {
            if (!slot->is_arr()) return nullptr;
            const auto& elements = slot->as_array()->elements;
            if (tok.index >= elements.size()) return nullptr;
            // The result points into the container's own storage, so it must be used before that
            // container is changed.
            slot = &elements[tok.index];
        } else {
            if (!slot->is_dict()) return nullptr;
            const auto& entries = slot->as_dict()->entries;
            auto it = entries.find(tok.key);
            if (it == entries.end()) return nullptr;
            slot = &it->second;
        }
    }
    return slot;
}

std::vector<JsonPathToken> json_path_tokenize(const std::string& path, int line, const char* name) {
    std::vector<JsonPathToken> tokens;
    // An empty list stands for the root itself, and the set and delete builtins test for it
    // separately.
    if (is_root_path(path)) return tokens;
    uint64_t pos = first_step(path, line, name);
    while (pos < path.size()) {
        // A new token for each step, since the previous one has been moved into the list.
        JsonPathToken tok;
        read_step(path, pos, tok, line, name);
        tokens.push_back(std::move(tok));
    }
    return tokens;
}

// The containers are edited directly, so a caller that must preserve its argument passes a deep
// copy. With no tokens left from start on, the loop does not run and the slot is unchanged.
void json_delete_path_in_place(Value& slot, const std::vector<JsonPathToken>& tokens, std::size_t start) {
    Value* cur = &slot;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        const JsonPathToken& tok = tokens[i];
        const bool last = i + 1 == tokens.size();
        if (tok.is_index) {
            if (!cur->is_arr()) return;
            auto& elements = cur->as_array()->elements;
            if (tok.index >= elements.size()) return;
            if (last) {
                // Later elements move down by one: removing index 1 from [a, b, c] leaves [a, c],
                // with no nil in the gap.
                elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(tok.index));
                return;
            }
            cur = &elements[tok.index];
        } else {
            if (!cur->is_dict()) return;
            auto& entries = cur->as_dict()->entries;
            auto it = entries.find(tok.key);
            if (it == entries.end()) return;
            if (last) {
                entries.erase(it);
                return;
            }
            cur = &it->second;
        }
    }
}

}  // namespace ZevoStd
