// libFuzzer target: the package manager's single-key JSON readers and its
// flat-record scanners. Each is documented to find exactly what one regular
// expression finds, so each is run against that expression on PCRE2 and the
// two must agree (where PCRE2 gives up under its limits, only the scanner
// runs). The first byte picks the reader, the second the key; the rest is
// the text. One reader checks that escaping and unescaping round trip.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/json_readers.h"
#include "core/json_text.h"
#include "pkg/pkg_fuzz_support.h"
#include "registry/scan.h"

using namespace ZevoPkg;

namespace {

constexpr std::size_t npos = std::string_view::npos;
// The keys are plain letters, so key_prefix can paste them into a pattern without escaping.
constexpr std::string_view kKeys[] = {"name", "version", "dependencies", "id", "a", "files"};
// Passed as the fallback, so a reader that found nothing can be told from one that found an empty
// string. The hex escape ends before the u, which is no hex digit.
constexpr std::string_view kFallback = "\x01unset";
const std::string kString = R"re("((?:\\.|[^"])*)")re";

// Adds no group, so the value appended by a caller is group 1. The search is not anchored to a
// nesting level: the first fitting key counts, even inside a nested object.
std::string key_prefix(std::string_view key) { return "\"" + std::string(key) + R"re("\s*:\s*)re"; }

// An unmatched group has npos as its offset, and substr would throw on that, so it becomes an
// empty view.
std::string_view group(std::string_view text, const FuzzMatch& m, std::size_t g) {
    return m.begin[g] == npos ? std::string_view() : text.substr(m.begin[g], m.end[g] - m.begin[g]);
}

// The first match's group 1, or false when there is none; `usable` false
// when PCRE2 could not decide.
bool first_group(const std::string& pattern, std::string_view text, std::string_view& out, bool& usable,
                 std::size_t* begin = nullptr) {
    std::vector<FuzzMatch> matches;
    // When usable is false, the false result says nothing about the text, so callers have to test
    // usable before they trust it. In either false case out and begin stay as they were.
    usable = fuzz_regex_matches(pattern, text, matches, 1);
    if (!usable || matches.empty()) return false;
    out = group(text, matches[0], 1);
    if (begin) *begin = matches[0].begin[1];
    return true;
}

void check_same_text(bool found, std::string_view got, bool expected, std::string_view want, const char* what) {
    fuzz_check(found == expected, what, "found differs");
    if (found) fuzz_check(got == want, what, got);
}

// Compares three answers: the offsets from find_string_value, the decoded text from
// manifest_string_field, and the expression's match. In {"id": "x"} with key id the body stands at
// 8 to 9, quotes excluded.
void check_strings(std::string_view text, std::string_view key) {
    const std::string pattern = key_prefix(key) + kString;
    std::string_view body;
    bool usable = false;
    std::size_t at = 0;
    const bool expected = first_group(pattern, text, body, usable, &at);
    std::size_t begin = 0, end = 0;
    const bool found = find_string_value(text, key, begin, end);
    bool decoded_found = false;
    const std::string decoded = manifest_string_field(text, key, kFallback, &decoded_found);
    // These two checks set the readers against each other and need no expression, so they come
    // before the test of usable.
    fuzz_check(found == decoded_found, "string field and its place disagree");
    fuzz_check(found ? decoded == json_unescape(text.substr(begin, end - begin)) : decoded == kFallback,
               "string field value");
    if (!usable) return;
    fuzz_check(found == expected, "string field found differs from the expression");
    if (found) fuzz_check(begin == at && end == at + body.size(), "string field place", text.substr(begin, end - begin));
}

// The expression ends the array at the first closing bracket, even one inside a string. From
// "files": ["a]b"] it sees only "a, which holds no complete string, so the expected list is empty.
void check_string_array(std::string_view text, std::string_view key) {
    const std::vector<std::string> items = manifest_string_array(text, key);
    std::string_view inside;
    bool usable = false;
    const bool found = first_group(key_prefix(key) + R"re(\[([^\]]*)\])re", text, inside, usable);
    if (!usable) return;
    std::vector<std::string> want;
    // An absent array and an empty one both expect an empty list; the reader returns no flag that
    // would tell them apart.
    if (found) {
        std::vector<FuzzMatch> strings;
        if (!fuzz_regex_matches(kString, inside, strings)) return;
        for (const FuzzMatch& m : strings) want.push_back(json_unescape(group(inside, m, 1)));
    }
    fuzz_check(items == want, "string array differs from the expression");
}

// The body ends at the first closing brace, even one inside a string. The members are compared as
// a list, so their order and repeated keys count: {"a":"1","a":"2"} expects two pairs.
void check_string_object(std::string_view text, std::string_view key) {
    bool hit = false;
    const auto members = manifest_string_object(text, key, &hit);
    std::string_view body;
    bool usable = false;
    const bool found = first_group(key_prefix(key) + R"re(\{([^}]*)\})re", text, body, usable);
    if (!usable) return;
    fuzz_check(hit == found, "string object found differs from the expression");
    std::vector<std::pair<std::string, std::string>> want;
    if (found) {
        std::vector<FuzzMatch> pairs;
        if (!fuzz_regex_matches(kString + R"re(\s*:\s*)re" + kString, body, pairs)) return;
        for (const FuzzMatch& m : pairs)
            want.emplace_back(json_unescape(group(body, m, 1)), json_unescape(group(body, m, 2)));
    }
    fuzz_check(members == want, "string object members differ from the expression");
}

// form picks both reader and grammar: 0 allows a minus sign and yields a double, 1 allows no sign,
// 2 allows either sign, and the last two yield text. None of the expressions takes an exponent, so
// 1e5 matches as 1.
void check_numbers(std::string_view text, std::string_view key, int form) {
    static const char* const kNumber[] = {R"re((-?[0-9]+(?:\.[0-9]+)?))re", R"re(([0-9]+(?:\.[0-9]+)?))re",
                                          R"re(([-+]?[0-9]+(?:\.[0-9]+)?))re"};
    std::string_view want;
    bool usable = false;
    const bool expected = first_group(key_prefix(key) + kNumber[form], text, want, usable);
    if (form == 0) {
        bool found = false;
        double value = 0;
        bool overflow = false;
        // A number beyond the range of double, such as one of 400 digits, may make the reader
        // throw. That is accepted as long as the expression found a number too.
        try {
            value = manifest_number_field(text, key, -0.5, &found);
        } catch (const std::out_of_range&) {
            overflow = true;
        }
        if (!usable) return;
        if (overflow) {
            fuzz_check(expected, "number overflow without a number");
            return;
        }
        fuzz_check(found == expected, "number field found differs from the expression");
        if (!found) {
            // The fallback -0.5 is exact in binary, so it can be compared with ==.
            fuzz_check(value == -0.5, "number fallback");
            return;
        }
        double exact = 0;
        // from_chars parses the matched digits independently of the locale, and the two doubles
        // must be equal without tolerance. It takes no plus sign, which form 0 does not match
        // either.
        const auto [ptr, ec] = std::from_chars(want.data(), want.data() + want.size(), exact);
        (void)ptr;
        fuzz_check(ec == std::errc() && exact == value, "number field value", want);
        return;
    }
    // The starting text shows whether a reader writes to its output although it reports nothing
    // found.
    std::string got = "unset";
    const bool found = form == 1 ? json_number_field_text(text, key, got) : json_signed_number_text(text, key, got);
    if (!found) fuzz_check(got == "unset", "number text touched when absent");
    if (usable) check_same_text(found, got, expected, want, "number text differs from the expression");
}

// With option false only the bare words true and false count. With option true a quoted string or
// a bare true, false, 1 or 0 counts, and truthy_manifest_value decides what it means.
void check_bools(std::string_view text, std::string_view key, bool option) {
    if (!option) {
        bool found = false;
        const bool value = manifest_bool_field(text, key, false, &found);
        std::string_view word;
        bool usable = false;
        const bool expected = first_group(key_prefix(key) + "(true|false)", text, word, usable);
        if (!usable) return;
        fuzz_check(found == expected, "bool field found differs from the expression");
        // The fallback passed is false, so an absent field must give false as well.
        fuzz_check(value == (found && word == "true"), "bool field value");
        return;
    }
    bool found = false;
    const bool value = manifest_bool_option(text, key, false, found);
    std::string_view body;
    bool usable = false;
    // A quoted value is searched for in the whole text first and beats a bare one that stands
    // earlier. With key a, {"a": 1, "b": {"a": "no"}} is decided by "no".
    if (first_group(key_prefix(key) + kString, text, body, usable)) {
        fuzz_check(found && value == truthy_manifest_value(json_unescape(body)), "bool option from a string");
        return;
    }
    // Reached both when there is no string and when PCRE2 gave up. In the second case a bare word
    // must not be looked for, since a string may still exist.
    if (!usable) return;
    std::string_view word;
    // The flag stands in front of the whole pattern, so the key is matched without regard to case
    // too: "NAME": TRUE answers for name.
    const bool expected = first_group("(?i)" + key_prefix(key) + "(true|false|1|0)", text, word, usable);
    if (!usable) return;
    fuzz_check(found == expected, "bool option found differs from the expression");
    fuzz_check(value == (found && truthy_manifest_value(std::string(word))), "bool option value");
}

void check_objects(std::string_view text, std::string_view key) {
    // A nested object's body stands between braces in the text.
    const std::string inner = json_object_field(text, key);
    if (!inner.empty()) fuzz_check(text.find("{" + inner + "}") != npos, "object field not from the text", inner);
    std::size_t last_end = 0;
    // The objects are views into text, so a pointer difference gives their offset. They must come
    // in order without overlap, each with its closing brace as its last byte.
    for_each_flat_object(text, [&](std::string_view object) {
        const std::size_t at = static_cast<std::size_t>(object.data() - text.data());
        fuzz_check(at >= last_end && object.size() >= 2 && object.front() == '{' && object.back() == '}',
                   "flat object bounds", object);
        fuzz_check(flat_object_end(object, 0) == object.size() - 1, "flat object does not close itself", object);
        last_end = at + object.size();
    });

    std::size_t begin = 0, end = 0;
    const bool found = find_object_body(text, key, begin, end);
    std::string_view body;
    bool usable = false;
    std::size_t at = 0;
    // The body may hold an opening brace but stops at the first closing one: for key a in
    // {"a":{"b":{}}} it is "b":{ and not the balanced object.
    const bool expected = first_group(key_prefix(key) + R"re(\{([^}]*)\})re", text, body, usable, &at);
    if (!usable) return;
    fuzz_check(found == expected, "object body found differs from the expression");
    if (found) fuzz_check(begin == at && end == at + body.size(), "object body place");
}

// Unlike find_object_body, this reader wants a body with no brace of either kind, so a key whose
// object holds another object is passed over. The member runs from the key's opening quote to just
// past the closing brace.
void check_flat_member(std::string_view text, std::string_view key) {
    FlatMember member;
    const bool found = find_flat_member(text, key, member);
    std::vector<FuzzMatch> matches;
    if (!fuzz_regex_matches(key_prefix(key) + R"re(\{([^{}]*)\})re", text, matches, 1)) return;
    fuzz_check(found == !matches.empty(), "flat member found differs from the expression");
    if (!found) return;
    fuzz_check(member.begin == matches[0].begin[0] && member.end == matches[0].end[0] &&
                   member.body == group(text, matches[0], 1) && member.key == key,
               "flat member differs from the expression");
}

// For bodies without braces there is an expression to compare with. For bodies that may hold
// braces inside strings only the places are checked, with flat_object_end as the judge of where a
// body closes.
void check_keyed_members(std::string_view text, bool braces_in_strings) {
    const std::vector<FlatMember> members =
        keyed_flat_members(text, braces_in_strings ? FlatBody::braces_in_strings : FlatBody::no_braces);
    if (braces_in_strings) {
        std::size_t last_end = 0;
        for (const FlatMember& m : members) {
            fuzz_check(m.begin >= last_end && m.end <= text.size() && text[m.begin] == '"' && text[m.end - 1] == '}',
                       "keyed member bounds");
            // The body starts right after its opening brace. In "a":{} the member is 0 to 6, the
            // key starts at 1, the brace is at 4 and flat_object_end must give 5.
            const std::size_t open = static_cast<std::size_t>(m.body.data() - text.data()) - 1;
            fuzz_check(text[open] == '{' && flat_object_end(text, open) == m.end - 1, "keyed member body");
            fuzz_check(m.key.data() == text.data() + m.begin + 1, "keyed member key place");
            last_end = m.end;
        }
        return;
    }
    std::vector<FuzzMatch> matches;
    if (!fuzz_regex_matches(kString + R"re(\s*:\s*\{([^{}]*)\})re", text, matches)) return;
    // Equal counts are required first, which keeps the index into matches in range in the loop.
    fuzz_check(members.size() == matches.size(), "keyed member count differs from the expression");
    for (std::size_t i = 0; i < members.size(); ++i) {
        const FlatMember& m = members[i];
        fuzz_check(m.begin == matches[i].begin[0] && m.end == matches[i].end[0] &&
                       m.key == group(text, matches[i], 1) && m.body == group(text, matches[i], 2),
                   "keyed member differs from the expression", text.substr(m.begin, m.end - m.begin));
    }
}

// Only innermost objects qualify: {"a":{}} gives one empty body, at offset 6. Empty views compare
// equal wherever they point, so the address is checked as well as the text.
void check_brace_free(std::string_view text) {
    const std::vector<std::string_view> bodies = brace_free_objects(text);
    std::vector<FuzzMatch> matches;
    if (!fuzz_regex_matches(R"re(\{([^{}]*)\})re", text, matches)) return;
    fuzz_check(bodies.size() == matches.size(), "brace-free object count differs from the expression");
    for (std::size_t i = 0; i < bodies.size(); ++i)
        fuzz_check(bodies[i].data() == text.data() + matches[i].begin[1] && bodies[i] == group(text, matches[i], 1),
                   "brace-free object differs from the expression");
}

// The expression allows no whitespace and fixes the order of the two fields, so an entry written
// with a space after a colon must not be found. Path and content are compared still escaped, by
// address and text.
void check_bundle_entries(std::string_view text) {
    const std::vector<BundleEntry> entries = bundle_entries(text);
    std::vector<FuzzMatch> matches;
    if (!fuzz_regex_matches(R"re(\{"path":)re" + kString + R"re(,"content":)re" + kString + R"re(\})re", text,
                            matches))
        return;
    fuzz_check(entries.size() == matches.size(), "bundle entry count differs from the expression");
    for (std::size_t i = 0; i < entries.size(); ++i)
        fuzz_check(entries[i].path.data() == text.data() + matches[i].begin[1] &&
                       entries[i].path == group(text, matches[i], 1) &&
                       entries[i].content.data() == text.data() + matches[i].begin[2] &&
                       entries[i].content == group(text, matches[i], 2),
                   "bundle entry differs from the expression");
}

// Takes the input as raw bytes to be quoted, not as JSON, so control bytes, quotes and backslashes
// all have to survive the round trip.
void check_escapes(std::string_view text, std::string_view key) {
    fuzz_check(json_unescape(json_escape(text)) == text, "unescape(escape(x)) is not x", text);
    // The key is written ahead of the value, so the reader meets the intended field before
    // anything the input contributes.
    const std::string doc = "{\"" + std::string(key) + "\": " + json_quote(text) + "}";
    fuzz_check(manifest_string_field(doc, key, kFallback) == text, "a quoted value does not read back", doc);
    // The escaped form holds no raw control byte, so it is valid JSON text.
    for (char c : json_escape(text))
        fuzz_check(static_cast<unsigned char>(c) >= 0x20, "escaped text holds a control byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two selector bytes are needed; the text after them may be empty.
    if (size < 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string_view key = kKeys[data[1] % std::size(kKeys)];
    // A first byte of 20 gives 3, the bool option reader. Remainders 15 and 16 have no case of
    // their own and go to the escape check.
    switch (data[0] % 17) {
        case 0: {
            std::string_view want;
            bool usable = false;
            const bool expected = first_group(key_prefix(key) + R"re("([^"]*)")re", text, want, usable);
            const std::string got = manifest_field(text, key, kFallback);
            if (usable) fuzz_check(got == (expected ? want : kFallback), "raw field differs from the expression", got);
            break;
        }
        case 1: check_strings(text, key); break;
        case 2: check_bools(text, key, false); break;
        case 3: check_bools(text, key, true); break;
        case 4: check_numbers(text, key, 0); break;
        case 5: check_numbers(text, key, 1); break;
        case 6: check_numbers(text, key, 2); break;
        case 7: check_string_array(text, key); break;
        case 8: check_string_object(text, key); break;
        case 9: check_objects(text, key); break;
        case 10: check_flat_member(text, key); break;
        case 11: check_keyed_members(text, false); break;
        case 12: check_keyed_members(text, true); break;
        case 13: check_brace_free(text); break;
        case 14: check_bundle_entries(text); break;
        default: check_escapes(text, key); break;
    }
    return 0;
}
