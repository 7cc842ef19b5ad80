// The builtin signature lookup, the label splitter and the trimmer, and
// checks over the whole hand-written signature table: most faults here are
// in the data, so the data is tested row by row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/catalogue/builtin_signatures.h"
#include "stdlib/core/builtin_modules.h"
#include "stdlib/catalogue/parameter_list_format.h"
#include "stdlib/core/builtin_names_fixture.h"
#include "stdlib/core/registry.h"

namespace {

using ZevoStd::BuiltinSignatureLookup;
using ZevoStd::BuiltinSignatureRow;
using ZevoStd::LspSignatureInfo;
using ZevoStd::split_signature_parameters;
using ZevoStd::trim_lsp_text;
using Params = std::vector<std::string>;

// Registered names that have no row and are answered by the generic record.
constexpr std::string_view kWithoutRow[] = {
    "Error", "abs", "append_file", "array_count_by", "array_group_by", "array_len", "array_length",
    "array_max", "array_min", "array_pluck", "array_size", "array_sort_by", "assert", "assert_eq",
    "assert_ne", "assert_neq", "ceil", "clamp", "clone", "concat", "console_beep", "console_flush",
    "console_hrtime", "console_inspect", "console_json", "console_raw", "console_status",
    "contains", "copy_file", "cos", "cwd", "delete_file", "deserialize", "embedding_search",
    "endsWith", "exists", "file_append", "file_delete", "file_exists", "file_lines", "file_list",
    "file_read", "file_write", "floor", "glob_files", "indexOf", "is_dir", "is_file", "join",
    "length", "list_dir", "lower", "max", "min", "mkdir", "mouse_x", "mouse_y", "move_file", "pop",
    "pow", "pretty_json", "print_no_nl", "push", "random", "read_file", "remove_tree", "replace",
    "reverse", "round", "serialize", "sign", "sin", "slice", "sort", "split", "sqrt", "startsWith",
    "string_contains", "string_endsWith", "string_ends_with", "string_indexOf", "string_index_of",
    "string_len", "string_length", "string_lower", "string_replace", "string_size", "string_slice",
    "string_startsWith", "string_starts_with", "string_sub", "string_substring", "string_trim",
    "string_upper", "substring", "tan", "text_chunk", "to_bool", "to_float", "to_int", "to_str",
    "trim", "upper", "vec3", "vec3_add", "vec3_angle", "vec3_cross", "vec3_distance", "vec3_dot",
    "vec3_lerp", "vec3_midpoint", "vec3_neg", "vec3_norm", "vec3_normalize", "vec3_project",
    "vec3_reflect", "vec3_reject", "vec3_scale", "vec3_sub", "vec3_transform4", "vec_add",
    "vec_cosine", "vec_dot", "vec_norm", "vec_normalize", "vec_scale", "vector3", "vector3_add",
    "vector3_angle", "vector3_cross", "vector3_distance", "vector3_dot", "vector3_lerp",
    "vector3_midpoint", "vector3_neg", "vector3_norm", "vector3_normalize", "vector3_project",
    "vector3_reflect", "vector3_reject", "vector3_scale", "vector3_sub", "vector3_transform4",
    "walk_files", "write_file",
};

std::vector<BuiltinSignatureRow> all_rows() { return ZevoStd::catalogued_builtins(); }

// The keys are views that outlive the temporary vector, so a row's name must point at text with a
// longer life than the row. emplace keeps the first of two equal names; uniqueness is checked by a
// test of its own.
std::map<std::string_view, BuiltinSignatureRow> rows_by_name() {
    std::map<std::string_view, BuiltinSignatureRow> by_name;
    for (const BuiltinSignatureRow& row : all_rows()) by_name.emplace(row.name, row);
    return by_name;
}

// The names a complete registry holds, sorted as the language server sorts
// them. Builtin areas still land one by one, so this is the fixture list
// rather than the live registry.
std::vector<std::string> sorted_fixture_names() {
    std::vector<std::string> names;
    for (std::string_view n : zevo_test::golden_builtin_names()) names.emplace_back(n);
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the text between the first parenthesis and the next closing one, so a label with two call
// forms gives its first form: "array_range(end) | array_range(start, end, [step])" gives "end".
// The label must contain both parentheses; without any, the index arithmetic wraps and the whole
// label comes back.
std::string inner_text(std::string_view label) {
    std::size_t open = label.find('(');
    std::size_t close = label.find(')', open);
    return std::string(label.substr(open + 1, close - open - 1));
}

// ---- lookup ---------------------------------------------------------------

struct LookupCase {
    std::string name;
    std::string label;
    std::string documentation;
    Params parameters;
};

TEST(BuiltinSignatureLookup, AnswersRowsAndRegisteredNamesWithoutRow) {
    const std::vector<std::string> names = sorted_fixture_names();
    const BuiltinSignatureLookup lookup(names);
    // The rows cover a plain row, empty parentheses, bracketed groups kept as one parameter, two
    // call forms and aliases. The last three names have no row and get the generic record, built
    // from the name and "(...)". For array_range the parameters come from the first form while the
    // label keeps both.
    const LookupCase cases[] = {
        {"print", "print(value, ...)", "Writes values with a newline.", {"value", "..."}},
        {"clock", "clock()", "Returns a monotonic timestamp in seconds.", {}},
        {"console_line", "console_line([value, ...])", "Writes one console line.", {"[value, ...]"}},
        {"silent", "silent([on|off])", "Compatibility no-op for old console examples.", {"[on|off]"}},
        {"array_range", "array_range(end) | array_range(start, end, [step])",
         "Returns numeric values from start to end, excluding end.", {"end"}},
        {"wait", "wait(milliseconds)", "Alias for sleep_ms.", {"milliseconds"}},
        {"task", "task(command)", "Alias for async_cmd.", {"command"}},
        {"ffi_call", "ffi_call(lib, symbol, signature, ...args)",
         "Calls a simple C ABI function with numeric or C string arguments.",
         {"lib", "symbol", "signature", "...args"}},
        {"sqrt", "sqrt(...)", "Zevo stdlib function.", {"..."}},
        {"Error", "Error(...)", "Zevo stdlib function.", {"..."}},
        {"write_file", "write_file(...)", "Zevo stdlib function.", {"..."}},
    };
    for (const LookupCase& c : cases) {
        LspSignatureInfo info;
        ASSERT_TRUE(lookup.lookup_builtin_signature(c.name, info)) << c.name;
        EXPECT_EQ(info.label, c.label) << c.name;
        EXPECT_EQ(info.documentation, c.documentation) << c.name;
        EXPECT_EQ(info.parameters, c.parameters) << c.name;
    }
}

TEST(BuiltinSignatureLookup, UnknownNameLeavesAnEarlierRecordAsItWas) {
    const std::vector<std::string> names = sorted_fixture_names();
    const BuiltinSignatureLookup lookup(names);
    LspSignatureInfo info;
    ASSERT_TRUE(lookup.lookup_builtin_signature("file_copy", info));
    const LspSignatureInfo before = info;
    // Matching is exact: case and surrounding spaces count. The empty string and "~" sort before
    // and after names that begin with a letter, so they probe both ends of the sorted list.
    for (const std::string name : {"Print", "json.parse", "", "print ", " print", "no_such_builtin", "~"}) {
        EXPECT_FALSE(lookup.lookup_builtin_signature(name, info)) << '"' << name << '"';
        EXPECT_EQ(info.label, before.label);
        EXPECT_EQ(info.documentation, before.documentation);
        EXPECT_EQ(info.parameters, before.parameters);
    }
}

TEST(BuiltinSignatureLookup, ReplacesParametersInsteadOfAppending) {
    const std::vector<std::string> names = sorted_fixture_names();
    const BuiltinSignatureLookup lookup(names);
    // The record starts with more parameters than any answer below, so leftovers would show. The
    // three lookups then cover a row with a parameter, a row without one, and the generic record.
    LspSignatureInfo info{"old(a, b, c)", "Old text.", {"a", "b", "c", "d"}};
    ASSERT_TRUE(lookup.lookup_builtin_signature("type", info));
    EXPECT_EQ(info.parameters, Params{"value"});
    ASSERT_TRUE(lookup.lookup_builtin_signature("clock", info));
    EXPECT_TRUE(info.parameters.empty());
    ASSERT_TRUE(lookup.lookup_builtin_signature("max", info));
    EXPECT_EQ(info.parameters, Params{"..."});
}

TEST(BuiltinSignatureLookup, RowsAnswerEvenWhenTheNameIsNotInTheList) {
    // Rows of builtins that a later area registers are already answered;
    // only the generic record depends on the registered names.
    const std::vector<std::string> none;
    const BuiltinSignatureLookup lookup(none);
    LspSignatureInfo info;
    EXPECT_TRUE(lookup.lookup_builtin_signature("llm_chat", info));
    EXPECT_EQ(info.label, "llm_chat(endpoint, api_key, model, messages, [temperature])");
    EXPECT_FALSE(lookup.lookup_builtin_signature("sqrt", info));
}

TEST(BuiltinSignatureLookup, EveryRegisteredBuiltinIsAnswered) {
    // This uses the live registry and not the fixture, so it holds for whatever is registered in
    // this build. The list is sorted first, like the fixture list given to the other lookups.
    std::vector<std::string> names = ZevoStd::names();
    std::sort(names.begin(), names.end());
    const BuiltinSignatureLookup lookup(names);
    for (const std::string& name : names) {
        LspSignatureInfo info;
        EXPECT_TRUE(lookup.lookup_builtin_signature(name, info)) << name;
        // The parenthesis is part of the prefix because one builtin's name can begin another's: a
        // label for print_no_nl also starts with "print".
        EXPECT_TRUE(info.label.starts_with(name + "(")) << name;
    }
}

// ---- splitting and trimming -----------------------------------------------

TEST(SplitSignatureParameters, SplitsAtTopLevelCommasOfTheFirstParenthesis) {
    // Commas split only outside square brackets, and blank pieces are dropped. A stray closing
    // bracket does not push the depth below zero, so "a]b, c" still splits, while an unclosed one
    // hides the commas after it and leaves one piece. The first closing parenthesis ends the list
    // even when nested, so "f(a(b), c)" gives just "a(b". Without a closing parenthesis there are
    // no parameters at all.
    const struct {
        std::string label;
        Params expected;
    } cases[] = {
        {"f(a, [b, c], d)", {"a", "[b, c]", "d"}},
        {"f(a,,b)", {"a", "b"}},
        {"f(a, , ,b)", {"a", "b"}},
        {"f(a]b, c)", {"a]b", "c"}},
        {"f([a, [b, c]], d)", {"[a, [b, c]]", "d"}},
        {"f([a, b, c)", {"[a, b, c"}},
        {"f([a, b", {}},
        {"f( )", {}},
        {"f()", {}},
        {"f \t(\n)", {}},
        {"no parameters", {}},
        {"", {}},
        {"f(a(b), c)", {"a(b"}},
        {"f(\ta ,\r\nb\v)", {"a", "b"}},
        {"array_range(end) | array_range(start, end, [step])", {"end"}},
        {"print(value, ...)", {"value", "..."}},
        {"console_line([value, ...])", {"[value, ...]"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_signature_parameters(c.label), c.expected) << c.label;
}

TEST(TrimLspText, StripsAsciiWhitespaceFromBothEndsOnly) {
    // Bytes above 0x7f are never stripped, so UTF-8 text stays whole and a lone 0xA0 is kept. NUL
    // is not whitespace either; that row gives an explicit length because a plain literal would
    // end at its first NUL.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n\v\fvalue\f\v\n\r\t", "value"},
        {" \t \n ", ""},
        {"", ""},
        {"x", "x"},
        {"\xC3\xA9", "\xC3\xA9"},
        {" caf\xC3\xA9 ", "caf\xC3\xA9"},
        {"\xA0x\xA0", "\xA0x\xA0"},
        {std::string("\0a\0", 3), std::string("\0a\0", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_lsp_text(c.text), c.expected) << '"' << c.text << '"';
}

// ---- the table itself -----------------------------------------------------

TEST(BuiltinSignatureRows, KeysAndNamesWithoutRowMakeUpEveryBuiltinName) {
    // The golden set splits into the catalogued names and kWithoutRow, so
    // the two counts follow from it and are not written again here.
    const std::vector<BuiltinSignatureRow> rows = all_rows();
    std::set<std::string_view> keys;
    // insert() reports whether the key was new, so two rows with the same name fail here instead
    // of merging silently.
    for (const BuiltinSignatureRow& row : rows) EXPECT_TRUE(keys.insert(row.name).second) << row.name;
    // The order is by byte value, which puts "Error" before "abs". The next check compares only
    // neighbours, so it finds duplicates just because the list is sorted.
    EXPECT_TRUE(std::is_sorted(std::begin(kWithoutRow), std::end(kWithoutRow)));
    EXPECT_EQ(std::adjacent_find(std::begin(kWithoutRow), std::end(kWithoutRow)), std::end(kWithoutRow));

    std::set<std::string_view> combined = keys;
    for (std::string_view name : kWithoutRow) {
        // Together with the final comparison this makes the split exact: a builtin name must
        // either have a row or stand in kWithoutRow, never both. Giving a builtin its first row
        // therefore means removing its name from that list.
        EXPECT_FALSE(keys.count(name)) << name << " has a row";
        combined.insert(name);
    }
    EXPECT_EQ(combined, zevo_test::golden_builtin_names());
}

// A row describes the function its name calls: the registry keeps a name's
// first row, so a label on a later, shadowed row would document the wrong one.
TEST(BuiltinSignatureRows, EachRowIsTheRegistrationItsNameCalls) {
    std::size_t checked = 0;
    for (ZevoStd::EntryListFn module : ZevoStd::builtin_modules()) {
        for (const ZevoStd::BuiltinEntry& e : module()) {
            // Label and description come together or not at all; a row with neither is
            // uncatalogued and is skipped.
            EXPECT_EQ(e.label.empty(), e.description.empty()) << e.name;
            if (e.label.empty()) continue;
            ++checked;
            // The lookup by name returns the function of the first row with that name, so a
            // different pointer means an earlier row took the name. Two rows that share one
            // function would pass, and there the label still describes what is called.
            EXPECT_EQ(ZevoStd::find_builtin(e.name), e.fn) << e.name << " is catalogued on a shadowed row";
        }
    }
    // Ties this walk over the modules to the catalogue: as many labelled entries were seen as the
    // catalogue returns, so none was lost on either side.
    EXPECT_EQ(checked, all_rows().size());
}

// Where a row checks the argument count, its label must offer exactly that
// count: required parameters, then optional ones in brackets, "..." for no
// upper bound. Rows with several call forms are left to their tests.
TEST(BuiltinSignatureRows, CheckedCountsMatchTheLabel) {
    std::size_t checked = 0;
    for (ZevoStd::EntryListFn module : ZevoStd::builtin_modules()) {
        for (const ZevoStd::BuiltinEntry& e : module()) {
            // A negative min_args marks a row that declares no count to compare with. The
            // separator includes its spaces, so a choice such as "[on|off]" is not mistaken for a
            // second call form.
            if (e.min_args < 0 || e.label.empty() || e.label.find(" | ") != std::string_view::npos) continue;
            int required = 0, optional = 0;
            bool unbounded = false;
            for (const std::string& p : ZevoStd::split_signature_parameters(std::string(e.label))) {
                // This test comes before the bracket test, so "[value, ...]" counts as unbounded
                // and adds no optional parameter. Otherwise each opening bracket counts as one
                // optional parameter, nested ones included: "f(a, [b, [c]])" gives one required
                // and two optional, so min_args must be 1 and max_args 3. A group like "[b, c]"
                // counts once.
                if (p.find("...") != std::string::npos) unbounded = true;
                else if (p.starts_with("[")) optional += static_cast<int>(std::count(p.begin(), p.end(), '['));
                else ++required;
            }
            EXPECT_EQ(e.min_args, required) << e.label;
            // -1 is the registry's mark for no upper limit.
            EXPECT_EQ(e.max_args, unbounded ? -1 : required + optional) << e.label;
            ++checked;
        }
    }
    // If each row were skipped, the loop would pass without testing anything.
    EXPECT_GT(checked, 0u);
}

TEST(BuiltinSignatureRows, LabelsFollowTheLabelRules) {
    std::size_t without_parameters = 0;
    std::size_t with_optional = 0;
    std::size_t with_dots = 0;
    for (const BuiltinSignatureRow& row : all_rows()) {
        const std::string name(row.name);
        const std::string_view label = row.label;
        EXPECT_TRUE(label.starts_with(name + "(")) << label;
        EXPECT_TRUE(label.ends_with(")")) << label;
        // Two call forms: each form is a call of the row's own name.
        std::size_t bar = label.find(" | ");
        if (bar != std::string_view::npos) {
            // Skips the three characters of the separator to reach the second form, and the next
            // check allows no third.
            EXPECT_TRUE(label.substr(bar + 3).starts_with(name + "(")) << label;
            EXPECT_EQ(label.find(" | ", bar + 3), std::string_view::npos) << label;
        }
        // Only the first form's parameters go through the spacing and character checks below; a
        // second form is checked for its name alone.
        const std::string inner = inner_text(label);
        EXPECT_TRUE(zevo_test::well_spaced_parameter_list(inner)) << label;
        EXPECT_EQ(inner, trim_lsp_text(inner)) << label;
        // Parameter names are lower case with digits and underscores, plus the punctuation of
        // lists, options, choices and dots. Types, default values and quotes are therefore refused
        // in a label.
        for (char c : inner) {
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ',' ||
                                 c == ' ' || c == '[' || c == ']' || c == '.' || c == '|';
            EXPECT_TRUE(allowed) << "unexpected '" << c << "' in " << label;
        }
        EXPECT_LE(split_signature_parameters(std::string(label)).size(), 9u) << label;
        // This count looks at the first form only, while the bracket and dot counts search the
        // whole label, so a "[step]" in a second form is included there.
        if (inner.empty()) ++without_parameters;
        if (label.find('[') != std::string_view::npos) ++with_optional;
        if (label.find("...") != std::string_view::npos) ++with_dots;
    }
    // Exact totals over the table: adding, removing or relabelling a row can change them, and the
    // numbers must then be updated in the same change. One label can be in two counts, as "[value,
    // ...]" is both optional and dotted.
    EXPECT_EQ(without_parameters, 45u);
    EXPECT_EQ(with_optional, 166u);
    EXPECT_EQ(with_dots, 34u);
}

TEST(BuiltinSignatureRows, DescriptionsAreOneSentence) {
    for (const BuiltinSignatureRow& row : all_rows()) {
        const std::string_view d = row.description;
        // Stops the test here, since front() below may not be called on an empty view.
        ASSERT_FALSE(d.empty()) << row.name;
        EXPECT_TRUE(d.front() >= 'A' && d.front() <= 'Z') << row.name << ": " << d;
        EXPECT_TRUE(d.ends_with(".")) << row.name << ": " << d;
        // The check above accepts an ellipsis, because it also ends in a full stop; this one rules
        // it out.
        EXPECT_FALSE(d.ends_with("..")) << row.name << ": " << d;
        EXPECT_EQ(d, trim_lsp_text(std::string(d))) << row.name;
        EXPECT_EQ(d.find("  "), std::string_view::npos) << row.name << ": " << d;
        // A second sentence only in the one row whose text says what it aliases.
        if (row.name != "cls") {
            EXPECT_EQ(d.find(". "), std::string_view::npos) << row.name << ": " << d;
        }
    }
}

TEST(BuiltinSignatureRows, AliasRowsCarryTheirTargetsParameters) {
    // Targets are looked up by name, so an alias can precede or follow its target in the table.
    const auto by_name = rows_by_name();
    std::size_t aliases = 0;
    for (const auto& [name, row] : by_name) {
        std::string_view d = row.description;
        std::size_t at = d.find("Alias for ");
        if (at == std::string_view::npos) continue;
        ++aliases;
        // "Alias for " is 10 characters long. The target name then ends at the first parenthesis,
        // full stop or space, so both "Alias for sleep_ms." and a quoted label such as "name(a,
        // b)." reduce to the bare name.
        std::string_view target = d.substr(at + 10);
        target = target.substr(0, target.find_first_of("(. "));
        auto hit = by_name.find(target);
        // An unknown target has to end the test, because the iterator is dereferenced just below.
        ASSERT_NE(hit, by_name.end()) << name << " aliases unknown " << target;
        const Params alias_params = split_signature_parameters(std::string(row.label));
        Params target_params = split_signature_parameters(std::string(hit->second.label));
        // task is the one alias allowed to differ: its target's last parameter is dropped before
        // the comparison, so async_cmd has to keep the scope at the end of its label.
        if (name == "task") target_params.pop_back();  // the scope parameter is left out
        EXPECT_EQ(alias_params, target_params) << name << " -> " << target;
        // The console family quotes the target's whole label.
        if (d.find('(') != std::string_view::npos && name != "cls") {
            // The text must repeat the target's label character for character and add a full stop,
            // so a change to that label also has to be made in the descriptions of its aliases.
            // cls is exempt because its description goes on after the target.
            EXPECT_EQ(d, "Alias for " + std::string(hit->second.label) + ".") << name;
        }
    }
    // Rows that do not contain the phrase are skipped silently, so the total catches an alias
    // whose wording has drifted from "Alias for ".
    EXPECT_EQ(aliases, 34u);
}

}  // namespace
