// The JSON-file database builtins: key/value databases (one object) and row
// databases (an array of dicts) selected by criteria dicts.

#include <algorithm>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/db_files.h"
#include "stdlib/data/db_query.h"
#include "stdlib/data/db_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Script numbers are doubles, which hold counts exactly up to 2^53.
Value count_value(std::size_t n) { return Value::number(static_cast<double>(n)); }

// ---- key/value databases ---------------------------------------------------

Value b_db_set(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const std::string& key = need_str_ref(self, args[1], 1, line);
    // The result is dropped on purpose: this read only lets a file of the wrong kind throw before
    // the lock is taken.
    db_read_dict_file_to_change(path, line, "db_set");  // a refused change creates no lock file
    const DbChangeLock lock(path, line, "db_set");
    // Read again under the lock, because another writer may have changed the file since the first
    // read. Editing the earlier copy would undo that writer's change.
    GCDict* db = db_read_dict_file_to_change(path, line, "db_set");
    db->entries.insert_or_assign(key, args[2]);
    // The number returned is the size in bytes of the JSON text written, not the count of keys.
    return count_value(db_write_file(path, Value::object(db), line));
}

Value b_db_get(const char* self, const Value* args, int argc, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const std::string& key = need_str_ref(self, args[1], 1, line);
    // A missing or empty file, or one that holds something other than an object, reads as an empty
    // dict, so the lookup falls through to the default.
    const GCDict* db = db_read_dict_file(path, line);
    auto it = db->entries.find(key);
    // A key stored with nil returns that nil; the default is for absent keys only.
    if (it != db->entries.end()) return it->second;
    return argc > 2 ? args[2] : Value::nil();
}

Value b_db_has(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const std::string& key = need_str_ref(self, args[1], 1, line);
    // Tests for the key, not its value, so a key stored with nil still counts as present.
    return Value::boolean(db_read_dict_file(path, line)->entries.contains(key));
}

Value b_db_delete(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const std::string& key = need_str_ref(self, args[1], 1, line);
    // The last argument skips locking when the file does not exist, so deleting from a missing
    // database creates neither a folder nor a lock file. The read below then finds an empty dict
    // and the call returns false.
    const DbChangeLock lock(path, line, "db_delete", true);
    GCDict* db = db_read_dict_file(path, line);
    // Leaves before the write, so a key that is not there never causes the file to be rewritten.
    if (db->entries.erase(key) == 0) return Value::boolean(false);
    db_write_file(path, Value::object(db), line);
    return Value::boolean(true);
}

Value b_db_keys(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const GCDict* db = db_read_dict_file(path, line);
    // Sorts pointers to avoid copying each key twice. They stay valid because db is not changed
    // before the output is built. The order is by byte value, so "B" comes before "a".
    std::vector<const std::string*> keys;
    keys.reserve(db->entries.size());
    for (const auto& entry : db->entries) keys.push_back(&entry.first);
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(keys.size());
    for (const std::string* key : keys) out->elements.push_back(Value::string(*key));
    return Value::object(out);
}

Value b_db_all(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    // The dict is parsed afresh on each call, so changes a script makes to it do not reach the
    // file until they are stored.
    return Value::object(db_read_dict_file(path, line));
}

// ---- row databases ---------------------------------------------------------

Value b_db_insert(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    // Called only for its check, so a row that is not a dict is refused before the file is
    // touched.
    db_need_dict("db_insert", args[1], 1, line);
    db_read_rows_file(path, line, "db_insert");  // a refused change creates no lock file
    const DbChangeLock lock(path, line, "db_insert");
    // The append works on this second read, made under the lock, so rows added by other writers in
    // the meantime are kept.
    GCArray* rows = db_read_rows_file(path, line, "db_insert");
    rows->elements.push_back(args[1]);
    db_write_file(path, Value::object(rows), line);
    // Returns the table's new total, not the number of rows added.
    return count_value(rows->elements.size());
}

Value b_db_find(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const GCDict* criteria = db_need_dict("db_find", args[1], 1, line);
    const GCArray* rows = db_read_rows_file(path, line, "db_find");
    GCArray* out = GC::allocate<GCArray>();
    // Matches are collected in file order, and no match gives an empty array. No lock is taken, as
    // nothing is written.
    for (const Value& row : rows->elements) {
        if (db_row_matches(row, *criteria)) out->elements.push_back(row);
    }
    return Value::object(out);
}

Value b_db_count(const char* self, const Value* args, int argc, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    // The file is read before the criteria are checked.
    const GCArray* rows = db_read_rows_file(path, line, "db_count");
    // Only leaving the argument out counts everything. An explicit nil still goes through
    // db_need_dict, whereas db_query treats nil as not given.
    if (argc == 1) return count_value(rows->elements.size());
    const GCDict* criteria = db_need_dict("db_count", args[1], 1, line);
    std::size_t n = 0;
    for (const Value& row : rows->elements) n += db_row_matches(row, *criteria) ? 1 : 0;
    return count_value(n);
}

Value b_db_remove(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const GCDict* criteria = db_need_dict("db_remove", args[1], 1, line);
    db_read_rows_file(path, line, "db_remove");  // a refused change creates no lock file
    // With no file there is nothing to remove, so no lock is taken; the read below gives an empty
    // array and the result is 0.
    const DbChangeLock lock(path, line, "db_remove", true);
    GCArray* rows = db_read_rows_file(path, line, "db_remove");
    ArrayElements& elements = rows->elements;
    // Moves the rows to keep to the front and the matches to the tail, keeping file order. With
    // rows A, B, C, D where B and D match, the order becomes A, C, B, D, kept_end points at B and
    // removed is 2.
    const auto kept_end = std::stable_partition(elements.begin(), elements.end(),
                                                [&](const Value& row) { return !db_row_matches(row, *criteria); });
    // Must be computed before the erase, which invalidates kept_end.
    const std::size_t removed = static_cast<std::size_t>(elements.end() - kept_end);
    // Nothing matched, so the file is left as it was.
    if (removed == 0) return count_value(0);
    elements.erase(kept_end, elements.end());
    db_write_file(path, Value::object(rows), line);
    return count_value(removed);
}

Value b_db_update(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const GCDict* criteria = db_need_dict("db_update", args[1], 1, line);
    const GCDict* changes = db_need_dict("db_update", args[2], 2, line);
    db_read_rows_file(path, line, "db_update");  // a refused change creates no lock file
    const DbChangeLock lock(path, line, "db_update", true);
    GCArray* rows = db_read_rows_file(path, line, "db_update");
    std::size_t matched = 0;
    for (const Value& row : rows->elements) {
        if (!db_row_matches(row, *criteria)) continue;
        // Counts matching rows, even those whose fields already hold the new values.
        ++matched;
        // Relies on db_row_matches accepting only dict rows, since the row's type is not checked
        // again here.
        auto& fields = row.as_dict()->entries;
        // Merges rather than replaces: {a: 1, b: 2} with changes {b: 3, c: 4} becomes {a: 1, b: 3,
        // c: 4}.
        for (const auto& [key, value] : changes->entries) fields.insert_or_assign(key, value);
    }
    if (matched > 0) db_write_file(path, Value::object(rows), line);
    return count_value(matched);
}

Value b_db_query(const char* self, const Value* args, int argc, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    // A null pointer tells db_query_rows that the argument was left out or nil.
    const GCDict* criteria = nullptr;
    const GCDict* options = nullptr;
    // Accepting nil lets a script pass options without criteria, as in db_query(path, nil,
    // options).
    if (argc > 1 && !args[1].is_nil()) criteria = db_need_dict("db_query", args[1], 1, line);
    if (argc > 2 && !args[2].is_nil()) options = db_need_dict("db_query", args[2], 2, line);
    // Both dicts are checked before the file is read, so a bad argument is reported ahead of a bad
    // file, the reverse of db_count.
    const GCArray* rows = db_read_rows_file(path, line, "db_query");
    return db_query_rows(*rows, criteria, options, line);
}

// The two numbers after each function are its least and greatest argument counts. The bodies index
// args by them: db_set reads args[2] without a check because it takes exactly three, while db_get
// tests argc first. Changing a range here means checking the body too.
constexpr BuiltinEntry kEntries[] = {
    named<"db_set", b_db_set, 3, 3>("db_set(path, key, value)",
        "Stores a value under a key in a JSON document database."),
    named<"db_get", b_db_get, 2, 3>("db_get(path, key, [default])",
        "Reads a value by key from a JSON document database."),
    named<"db_has", b_db_has, 2, 2>("db_has(path, key)",
        "Checks whether a key is stored in a JSON document database."),
    named<"db_delete", b_db_delete, 2, 2>("db_delete(path, key)",
        "Deletes a key from a JSON document database."),
    named<"db_keys", b_db_keys, 1, 1>("db_keys(path)",
        "Returns the sorted keys of a JSON document database."),
    named<"db_all", b_db_all, 1, 1>("db_all(path)",
        "Returns a key/value database as a dictionary; a row table (db_insert) gives {}."),
    named<"db_insert", b_db_insert, 2, 2>("db_insert(path, row)",
        "Appends a row to a JSON document table."),
    named<"db_find", b_db_find, 2, 2>("db_find(path, criteria)",
        "Returns the rows of a JSON document table that match the criteria."),
    named<"db_count", b_db_count, 1, 2>("db_count(path, [criteria])",
        "Counts the rows of a JSON document table, optionally only matching ones."),
    named<"db_update", b_db_update, 3, 3>("db_update(path, criteria, changes)",
        "Applies changes to matching rows of a JSON document table."),
    named<"db_remove", b_db_remove, 2, 2>("db_remove(path, criteria)",
        "Removes matching rows from a JSON document table."),
    named<"db_query", b_db_query, 1, 3>("db_query(path, [criteria], [options])",
        "Filters rows from a JSON document table with optional sort, offset, and limit."),
};

}  // namespace

// The span points at the static table, so it stays valid for the whole run and callers need not
// copy it.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> db_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
