/*
 * Reads and writes flat records of string fields. Reading hands the objects that carry an id to a
 * callback, and writing builds the JSON by hand. Values are escaped but keys are not, so keys must
 * be plain text.
 */
#include "registry/registry_records.h"

#include "core/json_readers.h"
#include "core/json_text.h"

namespace ZevoPkg {

void for_each_id_record(std::string_view text,
                        const std::function<void(std::string_view object, std::string id)>& visit) {
    for_each_flat_object(text, [&](std::string_view object) {
        bool has_id = false;
        std::string id = manifest_string_field(object, "id", "", &has_id);
        if (has_id) visit(object, std::move(id));
    });
}

std::string compact_string_object(std::initializer_list<RecordField> fields) {
    std::string out = "{";
    for (const RecordField& f : fields) {
        // A size of 1 means only the opening brace is there, so the first field gets no comma.
        if (out.size() > 1) out += ',';
        out += '"';
        out += f.first;
        out += "\":\"";
        out += json_escape(f.second);
        out += '"';
    }
    out += '}';
    return out;
}

std::string indented_string_object(std::initializer_list<RecordField> fields, std::string_view indent) {
    std::string out(indent);
    out += "{\n";
    std::size_t left = fields.size();
    for (const RecordField& f : fields) {
        out += indent;
        out += "  \"";
        out += f.first;
        out += "\": \"";
        out += json_escape(f.second);
        // With two fields, left drops to 1 (comma) and then to 0 (none).
        out += --left ? "\",\n" : "\"\n";
    }
    out += indent;
    out += '}';
    return out;
}

}  // namespace ZevoPkg
