// Conversion of a schema into a JSON Schema document. Values copied
// unchanged are the schema's own values, not copies.

#include <cctype>
#include <string>
#include <unordered_set>

#include "vm/gc.h"
#include "stdlib/data/json_io.h"
#include "stdlib/data/schema.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

const Value* find(const GCDict* d, const char* key) {
    auto it = d->entries.find(key);
    return it == d->entries.end() ? nullptr : &it->second;
}

// Declared ahead because convert_fields and convert call each other; convert_fields passes depth +
// 1, so both halves of the recursion share one depth count.
Value convert(const Value& schema, bool strict, int depth, int line);

// Fills P with converted sub-schemas and R with the field names.
void convert_fields(const GCDict* fields, bool strict, int depth, int line, GCDict*& props, GCArray*& names) {
    // Both outputs are assigned here before use, so a caller may pass unset pointers. One loop
    // fills them, which keeps names equal to the keys of props.
    props = GC::allocate<GCDict>();
    names = GC::allocate<GCArray>();
    for (const auto& [key, sub] : fields->entries) {
        props->entries.insert_or_assign(key, convert(sub, strict, depth + 1, line));
        names->elements.push_back(Value::string(key));
    }
}

// Picks a reading by the schema's shape: a string is a type word, a dict is either a field map or
// a set of rules, and other values are returned as they are.
Value convert(const Value& schema, bool strict, int depth, int line) {
    if (!schema.is_str() && !schema.is_dict()) return schema;
    GCDict* out = GC::allocate<GCDict>();
    Value result = Value::object(out);
    auto& d = out->entries;
    // Type words are handled before the depth check, so a string leaf sitting exactly at the limit
    // still converts while a dict there throws.
    if (schema.is_str()) {
        Value t = schema_json_schema_type_value(schema);
        // The word "any" comes back as nil and leaves an empty dict, which JSON Schema reads as no
        // constraint.
        if (!t.is_nil()) d["type"] = t;
        return result;
    }
    if (depth >= kJsonMaxDepth) throw JitThrow("schema_to_json_schema(): schema is nested more than 1000 levels deep", line);
    const GCDict* s = schema.as_dict();
    // One control key is enough to make the whole dict a rule set. A field map with a field called
    // "min" is therefore read as rules.
    bool rules = false;
    for (const auto& entry : s->entries) {
        if (schema_is_control_key(entry.first)) {
            rules = true;
            break;
        }
    }
    if (!rules) {
        GCDict* props;
        GCArray* names;
        convert_fields(s, strict, depth, line, props, names);
        d["type"] = Value::string("object");
        d["properties"] = Value::object(props);
        d["required"] = Value::object(names);
        // In a field map every field is required with or without strict; strict only adds the ban
        // on other fields.
        if (strict) d["additionalProperties"] = Value::boolean(false);
        return result;
    }
    // Unhandled keys are copied first so that the translated ones below overwrite them: with both
    // "minimum": 1 and "min": 5, the result holds minimum 5.
    for (const auto& [key, v] : s->entries) {
        if (!schema_json_schema_handled_key(key)) d.insert_or_assign(key, v);
    }
    if (const Value* t = find(s, "type")) {
        Value converted = schema_json_schema_type_value(*t);
        if (!converted.is_nil()) d["type"] = converted;
    }
    if (const Value* v = find(s, "enum")) d["enum"] = *v;
    if (const Value* v = find(s, "pattern")) d["pattern"] = *v;
    if (const Value* v = find(s, "min")) d["minimum"] = *v;
    if (const Value* v = find(s, "max")) d["maximum"] = *v;
    if (const Value* v = find(s, "min_len")) d["minLength"] = *v;
    if (const Value* v = find(s, "max_len")) d["maxLength"] = *v;
    if (const Value* v = find(s, "items")) d["items"] = convert(*v, strict, depth + 1, line);
    const Value* properties = find(s, "properties");
    if (properties) {
        if (properties->is_dict()) {
            GCDict* props;
            GCArray* names;
            convert_fields(properties->as_dict(), strict, depth, line, props, names);
            d["properties"] = Value::object(props);
            // Field names become required only under strict and only when the schema has no list
            // of its own, which is copied further down.
            if (!find(s, "required") && strict) d["required"] = Value::object(names);
        } else {
            d["properties"] = *properties;
        }
        // This looks at the output, not the schema, so "type": "any", which wrote no type, also
        // ends up as "object" here.
        if (!d.count("type")) d["type"] = Value::string("object");
    }
    if (const Value* v = find(s, "required")) d["required"] = *v;
    if (const Value* v = find(s, "additional")) {
        // An explicit "additional" replaces a copied "additionalProperties"; the strict default is
        // used only when neither is present.
        d["additionalProperties"] = *v;
    } else if (strict && properties && !d.count("additionalProperties")) {
        d["additionalProperties"] = Value::boolean(false);
    }
    return result;
}

}  // namespace

Value schema_to_json_schema_value(const Value& schema, bool strict, int line) { return convert(schema, strict, 0, line); }

// Must hold the same words as schema_is_control_key. A control key missing here would also be
// copied into the output under its own name.
bool schema_json_schema_handled_key(const std::string& key) {
    static const std::unordered_set<std::string> handled = {
        "type", "required", "properties", "items", "enum", "min",
        "max", "min_len", "max_len", "pattern", "additional",
    };
    return handled.count(key) != 0;
}

// An empty result means no type constraint. Words without a mapping come back in lower case, so
// "Number" gives "number".
std::string schema_json_schema_type(const std::string& word) {
    std::string w = word;
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w == "any") return "";
    if (w == "num") return "number";
    if (w == "int") return "integer";
    if (w == "str") return "string";
    if (w == "bool") return "boolean";
    if (w == "dict") return "object";
    if (w == "list") return "array";
    if (w == "nil") return "null";
    return w;
}

// Nil tells the caller to write no "type" at all. In an array the entries that are not strings are
// dropped, so ["str", 5, "nil"] becomes ["string", "null"], and an array left empty also gives
// nil.
Value schema_json_schema_type_value(const Value& type) {
    if (!type.is_obj()) return type;
    if (type.is_str()) {
        std::string t = schema_json_schema_type(type.as_string()->str);
        return t.empty() ? Value::nil() : Value::string(std::move(t));
    }
    if (type.is_arr()) {
        GCArray* out = GC::allocate<GCArray>();
        for (const Value& e : type.as_array()->elements) {
            if (!e.is_str()) continue;
            std::string t = schema_json_schema_type(e.as_string()->str);
            if (!t.empty()) out->elements.push_back(Value::string(std::move(t)));
        }
        return out->elements.empty() ? Value::nil() : Value::object(out);
    }
    return type;
}

}  // namespace ZevoStd
