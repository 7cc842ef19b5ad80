#include "bytecode/chunk.h"

#include <utility>

// The table is normally only appended to through find_or_add, but code that
// fills a chunk directly (the bytecode reader, the REPL's seeding) may have
// appended or replaced entries behind the index's back. Appends are indexed
// lazily; a shrunk table or a stale hit rebuilds the index from scratch.
void JitInternIndex::catch_up(const std::vector<std::string>& table) {
    if (covered_ > table.size()) clear();
    for (; covered_ < table.size(); ++covered_) {
        map_.emplace(table[covered_], static_cast<int>(covered_));  // keeps the first
    }
}

int JitInternIndex::find_or_add(std::vector<std::string>& table, const std::string& text) {
    catch_up(table);
    auto it = map_.find(text);
    if (it != map_.end()) {
        const auto idx = static_cast<std::size_t>(it->second);
        if (idx < table.size() && table[idx] == text) return it->second;
        clear();
        catch_up(table);
        it = map_.find(text);
        if (it != map_.end()) return it->second;
    }
    table.push_back(text);
    const int idx = static_cast<int>(table.size() - 1);
    map_.emplace(text, idx);
    covered_ = table.size();
    return idx;
}

int JitChunk::add_string(const std::string& text) { return string_index_.find_or_add(strings, text); }

int JitChunk::add_global(const std::string& name) {
    return global_index_.find_or_add(global_names, name);
}

int JitChunk::add_const(Value value) {
    constants.push_back(value);
    return static_cast<int>(constants.size() - 1);
}

const std::string& JitChunk::get_string(int index) const {
    static const std::string empty;
    if (index < 0 || static_cast<std::size_t>(index) >= strings.size()) return empty;
    return strings[static_cast<std::size_t>(index)];
}

void JitChunk::clear() {
    code.clear();
    constants.clear();
    strings.clear();
    global_names.clear();
    functions.clear();
    classes.clear();
    top_regs = 0;
    source_ranges.clear();
    top_scoped_names.clear();
    string_index_.clear();
    global_index_.clear();
}

SourceOriginPtr JitChunk::origin_at(std::uint64_t index) const {
    // The innermost range holding the index is the narrowest one.
    const JitSourceRange* best = nullptr;
    for (const JitSourceRange& r : source_ranges) {
        if (index < r.begin || index >= r.end) continue;
        if (!best || r.end - r.begin < best->end - best->begin) best = &r;
    }
    return best ? best->origin : nullptr;
}
