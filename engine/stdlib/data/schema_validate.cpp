// The schema validator: every finding becomes an entry of the error list,
// in the order the rules find them; nothing is thrown.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/regex_wrapper.h"
#include "stdlib/data/json_io.h"
#include "stdlib/data/schema.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative char values,
// which bytes above 0x7F can be.
std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const Value* find(const GCDict* d, const char* key) {
    auto it = d->entries.find(key);
    return it == d->entries.end() ? nullptr : &it->second;
}

// Decides between the two readings of a schema dict: a single control key among the entries makes
// it a rule set instead of a field map.
bool has_control_key(const GCDict* d) {
    for (const auto& entry : d->entries) {
        if (schema_is_control_key(entry.first)) return true;
    }
    return false;
}

// Negative and NaN bounds count as 0, huge ones as the largest count.
uint64_t bound_of(double n) {
    // Written as a negation so that NaN, for which each comparison is false, also lands here.
    if (!(n > 0)) return 0;
    // The constant is 2^64. Converting a double that large to uint64_t would be undefined, so it
    // is caught before the cast, which then just drops the fraction: 2.9 becomes 2.
    if (n >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(n);
}

// Strings are measured in bytes, not characters, so a two-byte UTF-8 letter counts as 2. On false,
// length is left untouched.
bool length_of(const Value& v, uint64_t& length) {
    switch (v.obj_kind()) {
    case GC_STRING: length = v.as_string()->str.size(); return true;
    case GC_ARRAY: length = v.as_array()->elements.size(); return true;
    case GC_DICT: length = v.as_dict()->entries.size(); return true;
    default: return false;
    }
}

void validate(const Value& value, const Value& schema, const std::string& path, std::vector<std::string>& errors,
              int depth);

// Adds at most one finding. The rule is checked before the value, so a malformed rule is reported
// whatever the value is.
void check_length(const Value& value, const Value& rule, bool is_min, const std::string& path,
                  std::vector<std::string>& errors) {
    const char* key = is_min ? "min_len" : "max_len";
    if (!rule.is_num()) {
        schema_error(errors, path, std::string(key) + " must be a number");
        return;
    }
    uint64_t length = 0;
    if (!length_of(value, length)) {
        schema_error(errors, path, std::string("expected string, array, or dict for ") + key + " check");
        return;
    }
    uint64_t bound = bound_of(rule.as_num());
    if (is_min ? length < bound : length > bound) {
        // The message shows the rule as written in the schema, not the clamped and truncated bound
        // used for the comparison.
        schema_error(errors, path, std::string(is_min ? "length is below min_len " : "length is above max_len ") +
                                       zevo_message_value(rule));
    }
}

void check_bound(const Value& value, const Value& rule, bool is_min, const std::string& path,
                 std::vector<std::string>& errors) {
    const char* key = is_min ? "min" : "max";
    if (!rule.is_num()) {
        schema_error(errors, path, std::string(key) + " must be a number");
        return;
    }
    if (!value.is_num()) {
        schema_error(errors, path, std::string("expected number for ") + key + " check, got " + schema_type_name(value));
        return;
    }
    double x = value.as_num(), b = rule.as_num();
    // Both limits are inclusive: with min 5 the value 5 passes and 4.9 is reported.
    if (is_min ? b > x : x > b) {
        schema_error(errors, path, std::string(is_min ? "number is below min " : "number is above max ") + zevo_message_value(rule));
    }
}

void check_pattern(const Value& value, const Value& rule, const std::string& path, std::vector<std::string>& errors) {
    if (!rule.is_str()) {
        schema_error(errors, path, "pattern must be a string");
        return;
    }
    if (!value.is_str()) {
        schema_error(errors, path, "expected string for pattern check, got " + schema_type_name(value));
        return;
    }
    // Compiling and matching both sit inside the try block, so a RegexError from either becomes a
    // finding and does not leave the validator.
    try {
        auto re = Regex::compile(rule.as_string()->str);
        RegexMatches matches(*re, value.as_string()->str);
        // A single match is enough, so next() is asked only once.
        if (!matches.next()) schema_error(errors, path, "string does not match pattern");
    } catch (const RegexError& e) {
        schema_error(errors, path, std::string("invalid pattern: ") + e.what());
    }
}

// The rules are checked independently, so one value can collect several findings: "abc" against
// type "int" and min 5 gives both "expected int, got string" and "expected number for min check,
// got string". Only the dict rules at the end return early.
void validate_rules(const Value& value, const GCDict* schema, const std::string& path,
                    std::vector<std::string>& errors, int depth) {
    if (const Value* en = find(schema, "enum")) {
        if (en->is_arr()) {
            bool found = false;
            for (const Value& e : en->as_array()->elements) {
                // Uses deep equality, so an array or dict listed in the enum matches a separate
                // value with the same content.
                if (schema_values_equal(value, e)) {
                    found = true;
                    break;
                }
            }
            if (!found) schema_error(errors, path, "value is not in enum");
        } else {
            schema_error(errors, path, "enum must be an array");
        }
    }
    if (const Value* type = find(schema, "type")) {
        if (type->is_str()) {
            const std::string& word = type->as_string()->str;
            if (!schema_type_matches(value, word)) {
                schema_error(errors, path, "expected " + word + ", got " + schema_type_name(value));
            }
        } else if (type->is_arr()) {
            std::string expected;
            bool ok = false, first = true;
            // The loop keeps going after a match because it also builds the text for the message:
            // ["int", "str"] against a bool reports "expected int|str, got bool". Entries that are
            // not strings are skipped.
            for (const Value& alt : type->as_array()->elements) {
                if (!alt.is_str()) continue;
                if (!first) expected += '|';
                first = false;
                expected += alt.as_string()->str;
                if (schema_type_matches(value, alt.as_string()->str)) ok = true;
            }
            if (!ok) schema_error(errors, path, "expected " + expected + ", got " + schema_type_name(value));
        } else {
            schema_error(errors, path, "type must be a string or array of strings");
        }
    }
    if (const Value* r = find(schema, "min")) check_bound(value, *r, true, path, errors);
    if (const Value* r = find(schema, "max")) check_bound(value, *r, false, path, errors);
    if (const Value* r = find(schema, "min_len")) check_length(value, *r, true, path, errors);
    if (const Value* r = find(schema, "max_len")) check_length(value, *r, false, path, errors);
    if (const Value* r = find(schema, "pattern")) check_pattern(value, *r, path, errors);
    if (const Value* items = find(schema, "items")) {
        if (value.is_arr()) {
            const auto& elements = value.as_array()->elements;
            for (std::size_t i = 0; i < elements.size(); ++i) {
                // The index becomes part of the path, so a finding in the first element of "tags"
                // is reported under "tags[0]".
                validate(elements[i], *items, path + "[" + std::to_string(i) + "]", errors, depth + 1);
            }
        } else {
            schema_error(errors, path, "expected array for items check, got " + schema_type_name(value));
        }
    }
    const Value* properties = find(schema, "properties");
    const Value* required = find(schema, "required");
    // Without "properties" or "required" the value need not be a dict. An "additional" rule
    // standing alone is therefore not looked at.
    if (!properties && !required) return;
    if (!value.is_dict()) {
        schema_error(errors, path, "expected dict for properties check, got " + schema_type_name(value));
        return;
    }
    const GCDict* dict = value.as_dict();
    if (required) {
        if (required->is_arr()) {
            for (const Value& name : required->as_array()->elements) {
                if (!name.is_str()) continue;
                const std::string& key = name.as_string()->str;
                // The finding is filed under the path of the absent field, not under that of the
                // dict that lacks it.
                if (!dict->entries.count(key)) schema_error(errors, schema_child_path(path, key), "missing required field");
            }
        } else {
            schema_error(errors, path, "required must be an array");
        }
    }
    if (!properties) return;
    if (!properties->is_dict()) {
        schema_error(errors, path, "properties must be a dict");
        return;
    }
    const GCDict* props = properties->as_dict();
    for (const auto& [key, sub] : props->entries) {
        auto it = dict->entries.find(key);
        // A property absent from the value is no finding here; in a rule set only "required"
        // reports absence. In a plain field map, by contrast, validate treats each field as
        // required.
        if (it != dict->entries.end()) validate(it->second, sub, schema_child_path(path, key), errors, depth + 1);
    }
    const Value* additional = find(schema, "additional");
    // Only the boolean false forbids extra fields; other values of "additional" have no effect.
    // The allowed names are the keys of "properties", so a name listed just in "required" still
    // counts as unexpected.
    if (additional && additional->is_false()) {
        for (const auto& entry : dict->entries) {
            if (!props->entries.count(entry.first)) {
                schema_error(errors, schema_child_path(path, entry.first), "unexpected field");
            }
        }
    }
}

// Central step of the recursion: type words are settled at once, rule sets go to validate_rules,
// and field maps are walked here. Findings are appended to the shared errors list, so their order
// follows the walk.
void validate(const Value& value, const Value& schema, const std::string& path, std::vector<std::string>& errors,
              int depth) {
    if (schema.is_str()) {
        const std::string& word = schema.as_string()->str;
        if (!schema_type_matches(value, word)) {
            schema_error(errors, path, "expected " + word + ", got " + schema_type_name(value));
        }
        return;
    }
    if (!schema.is_dict()) {
        schema_error(errors, path, "schema must be a type string or dict");
        return;
    }
    // Bounds the recursion, also for a schema dict that contains itself. The finding is recorded
    // and the walk goes on with the remaining siblings.
    if (depth >= kJsonMaxDepth) {
        schema_error(errors, path, "schema is nested more than 1000 levels deep");
        return;
    }
    const GCDict* d = schema.as_dict();
    if (has_control_key(d)) {
        validate_rules(value, d, path, errors, depth);
        return;
    }
    if (!value.is_dict()) {
        schema_error(errors, path, "expected dict, got " + schema_type_name(value));
        return;
    }
    const GCDict* dict = value.as_dict();
    // The loop runs over the schema's fields, so extra fields in the value go unreported.
    // Forbidding them takes a rule set with "additional" set to false.
    for (const auto& [key, sub] : d->entries) {
        auto it = dict->entries.find(key);
        if (it == dict->entries.end()) {
            schema_error(errors, schema_child_path(path, key), "missing required field");
        } else {
            validate(it->second, sub, schema_child_path(path, key), errors, depth + 1);
        }
    }
}

bool values_equal_at(const Value& a, const Value& b, int depth) {
    // Identical bits settle the same object and the same simple value at once. Closures and
    // instances have no comparison further down, so for them this is the only way to be equal.
    if (a.bits == b.bits) return true;
    // Numbers need a comparison by value as well, since 0.0 and -0.0 are equal but differ in their
    // bits. A number never equals a value of another type.
    if (a.is_num() || b.is_num()) return a.is_num() && b.is_num() && a.as_num() == b.as_num();
    int ka = a.obj_kind(), kb = b.obj_kind();
    if (ka != kb) return false;
    // Beyond the depth bound (a value holding itself) only identity counts.
    if ((ka == GC_ARRAY || ka == GC_DICT) && depth >= kJsonMaxDepth) return false;
    if (ka == GC_STRING) return a.as_string()->str == b.as_string()->str;
    if (ka == GC_ARRAY) {
        const auto& x = a.as_array()->elements;
        const auto& y = b.as_array()->elements;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!values_equal_at(x[i], y[i], depth + 1)) return false;
        }
        return true;
    }
    if (ka == GC_DICT) {
        const auto& x = a.as_dict()->entries;
        const auto& y = b.as_dict()->entries;
        if (x.size() != y.size()) return false;
        // With equal sizes, finding each key of x in y proves that the key sets are the same, so
        // the order of entries does not matter.
        for (const auto& [key, v] : x) {
            auto it = y.find(key);
            if (it == y.end() || !values_equal_at(v, it->second, depth + 1)) return false;
        }
        return true;
    }
    return false;
}

}  // namespace

// Appends to errors without clearing it, so a caller can collect the findings of several checks in
// one list. The given path becomes the prefix of each finding.
void schema_validate_into(const Value& value, const Value& schema, const std::string& path,
                          std::vector<std::string>& errors) {
    validate(value, schema, path, errors, 0);
}

void schema_error(std::vector<std::string>& errors, const std::string& path, const std::string& message) {
    errors.push_back(path + ": " + message);
}

// Accepts the short and the long spelling of each type in either case. An unknown word matches
// nothing, so a misspelled type shows up as a mismatch for whatever value is checked.
bool schema_type_matches(const Value& value, const std::string& word) {
    std::string w = lower(word);
    if (w == "any") return true;
    if (w == "number" || w == "num") return value.is_num();
    // There is no separate integer type to test for; a number equal to its own truncation
    // qualifies, so 3.0 passes and 3.5 does not.
    if (w == "integer" || w == "int") return value.is_num() && std::trunc(value.as_num()) == value.as_num();
    if (w == "string" || w == "str") return value.is_str();
    if (w == "bool" || w == "boolean") return value.is_bool();
    if (w == "array" || w == "list") return value.is_arr();
    if (w == "dict" || w == "object") return value.is_dict();
    if (w == "nil" || w == "null") return value.is_nil();
    return false;
}

// Numbers, bools and nil are sorted out before obj_kind is asked. Whole numbers are also called
// "number", so a message can read "expected str, got number" for 3.
std::string schema_type_name(const Value& value) {
    if (value.is_num()) return "number";
    if (value.is_bool()) return "bool";
    if (value.is_nil()) return "nil";
    switch (value.obj_kind()) {
    case GC_STRING: return "string";
    case GC_ARRAY: return "array";
    case GC_DICT: return "dict";
    case GC_CLOSURE: return "function";
    case GC_INSTANCE: return "instance";
    default: return "value";
    }
}

bool schema_values_equal(const Value& a, const Value& b) { return values_equal_at(a, b, 0); }

// A plain key is joined with a dot, giving user.name. Keys that are empty or contain a dot, space,
// bracket or quote are quoted, so "first.last" gives user["first.last"] and cannot be mistaken for
// two levels.
std::string schema_child_path(const std::string& path, const std::string& key) {
    bool plain = !key.empty() && key.find_first_of(" .[]'\"") == std::string::npos;
    if (plain) return path + "." + key;
    return path + "[\"" + json_escape(key) + "\"]";
}

// These words are reserved in a schema dict. A data field with such a name, say "type", has to be
// described under "properties", because at the top of a field map it would turn the dict into
// rules. Keep the set in step with schema_json_schema_handled_key.
bool schema_is_control_key(const std::string& key) {
    static const std::unordered_set<std::string> control = {
        "type", "required", "properties", "items", "enum", "min",
        "max", "min_len", "max_len", "pattern", "additional",
    };
    return control.count(key) != 0;
}

}  // namespace ZevoStd
