#include "stdlib/data/db_files.h"

#include <filesystem>
#include <system_error>

#include "vm/gc.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/path_text.h"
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

}  // namespace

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
