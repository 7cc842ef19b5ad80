#include "stdlib/data/db_files.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "vm/gc.h"
#include "stdlib/data/json_io.h"
#include "base/path_text.h"
#include "stdlib/host/text_file.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

namespace fs = std::filesystem;

// What a database file holds. A file that is missing or has no bytes is no
// document at all, which differs from one holding the JSON null.
struct Document {
    bool present = false;
    Value value;
};

// A status failure other than "not there" propagates as the platform's error.
Document read_document(const std::string& path, int line) {
    if (!fs::exists(fs::status(fs_path_from_utf8(path)))) return {};
    const std::string text = read_text_file(path, line);
    if (text.empty()) return {};
    return {true, JsonParser::parse_document(text, line)};
}

std::atomic<int> lock_wait_ms{30000};

}  // namespace

DbChangeLock::DbChangeLock(const std::string& path, int line, const char* name, bool only_if_present) {
    const fs::path target = fs_path_from_utf8(path);
    if (only_if_present && !fs::exists(fs::status(target))) return;
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) throw JitThrow("file_write(): cannot open '" + path + "'", line);
    }
    // Beside the file itself, links resolved: two path texts naming one
    // database take turns on one lock.
    std::error_code resolve_ec;
    const fs::path resolved = fs::weakly_canonical(target, resolve_ec);
    const std::string lock_path = (resolve_ec ? target : resolved).string() + ".lock";
    const int error = lock_.lock_file(lock_path, lock_wait_ms.load(std::memory_order_relaxed));
    if (error == ETIMEDOUT)
        throw JitThrow(std::string(name) + "(): database '" + path + "' is locked by another writer", line);
    if (error != 0) throw JitThrow("file_write(): cannot open '" + path + "'", line);
}

void db_set_lock_wait_for_testing(int milliseconds) noexcept {
    lock_wait_ms.store(milliseconds, std::memory_order_relaxed);
}

GCDict* db_read_dict_file(const std::string& path, int line) {
    const Document doc = read_document(path, line);
    if (doc.value.is_dict()) return doc.value.as_dict();
    return GC::allocate<GCDict>();
}

GCDict* db_read_dict_file_to_change(const std::string& path, int line, const char* name) {
    const Document doc = read_document(path, line);
    if (doc.value.is_dict()) return doc.value.as_dict();
    if (doc.present) throw JitThrow(std::string(name) + "(): database file must contain an object", line);
    return GC::allocate<GCDict>();
}

GCArray* db_read_rows_file(const std::string& path, int line, const char* name) {
    const Document doc = read_document(path, line);
    if (!doc.present) return GC::allocate<GCArray>();
    if (doc.value.is_arr()) return doc.value.as_array();
    if (doc.value.is_dict()) {
        const auto& entries = doc.value.as_dict()->entries;
        auto it = entries.find("rows");
        if (it != entries.end() && it->second.is_arr()) return it->second.as_array();
    }
    throw JitThrow(std::string(name) + "(): database file must contain an array or {rows: [...]}", line);
}

std::size_t db_write_file(const std::string& path, const Value& v, int line) {
    const std::string text = json_stringify_value(v, line);
    // A parent that cannot be made is a script error like any other failed
    // open, not a host exception.
    const fs::path target = fs_path_from_utf8(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) throw JitThrow("file_write(): cannot open '" + path + "'", line);
    }
    // Temporary beside the target, then a rename: the old file stays whole
    // until the new one is complete.
    write_file_for(path, text, line, "file_write");
    return text.size();
}

}  // namespace ZevoStd
