// A lint over the embedded kernel module text: its form, the exact entry
// points and parameter lists the host code passes, and the rules every
// kernel body keeps (round-to-nearest float arithmetic without flush to
// zero, no shared, local or constant state, no barriers, device functions
// or launch bounds, status bits only by atomic OR, full-mask shuffles,
// indices in 32 bits widened by mul.wide.u32, narrowing conversions that
// round to nearest, and only instructions the test interpreter knows).

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stdlib/cuda/cuda_kernels.h"

namespace {

// Checks the kernel module purely as text, with no driver or compiler involved. parsed_entries()
// turns the entry headers into names and parameter words to compare with kEntries, while
// body_instructions() turns the kernel bodies into single instructions paired with their entry,
// which the rule tests then inspect. Both read the one string kept here, as do the raw searches
// for forbidden or counted words. The parsing is line-based and relies on the module's own layout,
// such as braces alone on a line, so a change of layout can matter as much as a change of code.
const std::string& module_text() {
    // Copied once, on the first call, so the helpers can use std::string searches; the returned
    // reference stays valid for the later calls.
    static const std::string text(ZevoStd::kZevoPtxModule);
    return text;
}

// Entry name and its parameters as "type:name" words without "param_".
struct Entry {
    const char* name;
    const char* params;
};

// The order counts: the test compares this table with the module position by position. A new
// kernel goes at the same place in both, and its parameters in the order the module declares them,
// since swapping two of the same type would still look plausible to the host.
constexpr Entry kEntries[] = {
    {"zevo_matmul_f32", "u64:a u64:b u64:c u32:m u32:n u32:k"},
    {"zevo_matmul_ex_f32", "u64:a u64:b u64:c u32:m u32:n u32:k u32:trans_a u32:trans_b u32:compute"},
    {"zevo_matmul_typed_f32", "u64:a u64:b u64:c u32:m u32:n u32:k u32:trans_a u32:trans_b u32:storage_a u32:storage_b"},
    {"zevo_unpack_u16_f32", "u64:in u64:out u32:count u32:storage"},
    {"zevo_pack_f32_u16", "u64:in u64:out u64:status u32:count u32:storage u32:status_bit f32:max_finite"},
    {"zevo_binary_f32", "u64:a u64:b u64:out u32:count u32:op"},
    {"zevo_fill_f32", "u64:out f32:value u32:count"},
    {"zevo_scale_f32", "u64:in u64:out f32:scale u32:count"},
    {"zevo_affine_f32", "u64:in u64:out f32:scale f32:bias u32:count"},
    {"zevo_finite_status_f32", "u64:in u64:status u32:count u32:status_bit"},
    {"zevo_adam_f32", "u64:old_parameter u64:gradient u64:old_m u64:old_v u64:new_parameter u64:new_m u64:new_v u64:status u32:count f32:learning_rate f32:one_minus_beta1 f32:one_minus_beta2 f32:correction1 f32:correction2 f32:epsilon f32:weight_decay"},
    {"zevo_bias_add_f32", "u64:in u64:bias u64:out u32:count u32:cols"},
    {"zevo_bias_gradient_f32", "u64:grad_out u64:grad_bias u32:rows u32:cols"},
    {"zevo_relu_f32", "u64:in u64:out u32:count"},
    {"zevo_relu_backward_f32", "u64:in u64:grad_out u64:grad_in u32:count"},
    {"zevo_gelu_f32", "u64:in u64:out u32:count"},
    {"zevo_gelu_backward_f32", "u64:in u64:grad_out u64:grad_in u32:count"},
    {"zevo_layer_norm_f32", "u64:in u64:weight u64:bias u64:out u64:saved_mean u64:saved_rstd u32:rows u32:features f32:epsilon u32:has_weight u32:has_bias u32:save_stats"},
    {"zevo_layer_norm_backward_f32", "u64:in u64:weight u64:grad_out u64:saved_mean u64:saved_rstd u64:grad_in u32:rows u32:features f32:epsilon u32:has_weight"},
    {"zevo_layer_norm_parameter_backward_f32", "u64:in u64:grad_out u64:saved_mean u64:saved_rstd u64:grad_weight u64:grad_bias u32:rows u32:features f32:epsilon u32:write_weight u32:write_bias"},
    {"zevo_layer_norm_f32_scaled_reference", "u64:in u64:weight u64:bias u64:out u64:saved_mean u64:saved_rstd u32:rows u32:features f32:epsilon u32:has_weight u32:has_bias u32:save_stats"},
    {"zevo_embedding_f32", "u64:weight u64:ids u64:out u32:count u32:vocabulary u32:dimensions"},
    {"zevo_embedding_backward_f32", "u64:ids u64:grad_out u64:grad_weight u32:vocabulary u32:tokens u32:dimensions"},
    {"zevo_embedding_f32_float_reference", "u64:weight u64:ids u64:out u32:count u32:dimensions"},
    {"zevo_embedding_backward_f32_float_reference", "u64:ids u64:grad_out u64:grad_weight u32:count u32:dimensions"},
    {"zevo_cross_entropy_ids_stats_f32", "u64:logits u64:saved_max u64:saved_inv_sum u32:rows u32:classes"},
    {"zevo_cross_entropy_ids_loss_f32", "u64:logits u64:ids u64:saved_max u64:saved_inv_sum u64:loss u32:rows u32:classes"},
    {"zevo_cross_entropy_ids_backward_f32", "u64:logits u64:ids u64:grad_loss u64:saved_max u64:saved_inv_sum u64:grad_logits u32:count u32:rows u32:classes"},
    {"zevo_cross_entropy_ids_f32_serial_reference", "u64:logits u64:ids u64:loss u64:saved_max u64:saved_inv_sum u32:rows u32:classes u32:save_stats"},
    {"zevo_causal_attention_f32", "u64:query u64:key u64:value u64:output u64:saved_max u64:saved_inv_sum u32:total_rows u32:sequence u32:dimensions u32:value_dimensions f32:scale u32:save_stats"},
    {"zevo_causal_attention_warp_f32", "u64:query u64:key u64:value u64:output u64:saved_max u64:saved_inv_sum u32:total_rows u32:sequence u32:dimensions u32:value_dimensions f32:scale u32:save_stats"},
    {"zevo_causal_attention_warp_fast_f32", "u64:query u64:key u64:value u64:output u64:saved_max u64:saved_inv_sum u32:total_rows u32:sequence u32:dimensions u32:value_dimensions f32:scale u32:save_stats"},
    {"zevo_causal_attention_fused_query_backward_f32", "u64:query u64:key u64:value u64:output u64:gradient_output u64:saved_max u64:saved_inv_sum u64:gradient_query u32:work_warps u32:total_rows u32:sequence u32:dimensions u32:value_dimensions f32:scale u32:dimension_tiles"},
    {"zevo_causal_attention_fused_key_value_backward_f32", "u64:query u64:key u64:value u64:output u64:gradient_output u64:saved_max u64:saved_inv_sum u64:gradient_key u64:gradient_value u32:work_warps u32:total_rows u32:sequence u32:dimensions u32:value_dimensions f32:scale u32:feature_tiles u32:need_key u32:need_value"},
    {"zevo_causal_attention_backward_f32", "u64:query u64:key u64:value u64:output u64:gradient_output u64:saved_max u64:saved_inv_sum u64:gradient_query u64:gradient_key u64:gradient_value u32:batches u32:sequence u32:dimensions u32:value_dimensions f32:scale u32:need_query u32:need_key u32:need_value"},
    {"zevo_causal_attention_probabilities_f32", "u64:query u64:key u64:probabilities u32:total_rows u32:sequence u32:dimensions f32:scale u32:pairs_per_batch"},
    {"zevo_causal_attention_value_backward_f32", "u64:probabilities u64:gradient_output u64:gradient_value u32:count u32:sequence u32:value_dimensions u32:pairs_per_batch"},
    {"zevo_causal_attention_score_backward_f32", "u64:value u64:output u64:gradient_output u64:probabilities u64:score_gradient u32:total_rows u32:sequence u32:value_dimensions f32:scale u32:pairs_per_batch"},
    {"zevo_causal_attention_query_backward_f32", "u64:key u64:score_gradient u64:gradient_query u32:count u32:sequence u32:dimensions u32:pairs_per_batch"},
    {"zevo_causal_attention_key_backward_f32", "u64:query u64:score_gradient u64:gradient_key u32:count u32:sequence u32:dimensions u32:pairs_per_batch"},
    {"zevo_transpose_f32", "u64:input u64:output u32:count u32:first u32:second u32:od0 u32:od1 u32:od2 u32:od3 u32:od4 u32:od5 u32:od6 u32:od7 u32:is0 u32:is1 u32:is2 u32:is3 u32:is4 u32:is5 u32:is6 u32:is7"},
    {"zevo_sum_f32", "u64:in u64:out u32:count"},
};

// Strips spaces and line feeds only, which is enough because TextForm rejects tabs and carriage
// returns in the module. Text made of nothing else gives an empty string.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

// The entries of the text, in order, with their parameter words.
std::vector<std::pair<std::string, std::string>> parsed_entries() {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string& text = module_text();
    const std::string head = ".visible .entry ";
    // No step is needed in the loop header, because the body moves the position forward, past the
    // header word and then to the closing parenthesis.
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at)) {
        at += head.size();
        const size_t open = text.find('(', at);
        const size_t close = text.find(')', open);
        // A header cut off before its parentheses ends the scan; the entry count in
        // EntriesAndParameterLists then comes out short and fails.
        if (open == std::string::npos || close == std::string::npos) break;
        std::string words;
        std::istringstream params(text.substr(open + 1, close - open - 1));
        std::string piece;
        // An empty parameter list yields no pieces, so the words stay empty.
        while (std::getline(params, piece, ',')) {
            std::istringstream parts(trimmed(piece));
            std::string space, type, name;
            // Splits at white space: ".param .u64 param_a" gives ".param", ".u64" and "param_a".
            parts >> space >> type >> name;
            EXPECT_EQ(space, ".param");
            EXPECT_EQ(name.rfind("param_", 0), 0u) << name;
            if (!words.empty()) words += ' ';
            // Drops the dot of the type and the six characters of "param_", so ".u64" and
            // "param_a" become "u64:a", the form used in kEntries.
            words += type.substr(1) + ":" + name.substr(6);
        }
        out.emplace_back(trimmed(text.substr(at, open - at)), words);
        // The next search starts behind this parameter list, so the same header is not found
        // twice.
        at = close;
    }
    return out;
}

// Count of occurrences of word in the text.
size_t occurrences(const std::string& word) {
    // Searches the raw text, comments included, and steps by one character, so overlapping matches
    // count too.
    size_t n = 0;
    for (size_t at = module_text().find(word); at != std::string::npos; at = module_text().find(word, at + 1)) ++n;
    return n;
}

// The instruction lines of the kernel bodies (between "{" and "}"), with
// comments and a leading predicate guard removed, each with its entry.
std::vector<std::pair<std::string, std::string>> body_instructions() {
    std::vector<std::pair<std::string, std::string>> out;
    // Holds the name from the latest entry header, and so labels the body lines that follow until
    // the next header.
    std::string entry;
    std::istringstream lines(module_text());
    std::string line;
    int depth = 0;
    while (std::getline(lines, line)) {
        const size_t comment = line.find("//");
        // Comments go first, so that a brace, colon or instruction inside one is not taken for
        // code.
        if (comment != std::string::npos) line.erase(comment);
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        line.erase(0, first);
        // A brace changes the depth only when it is alone on its line after the indent is removed.
        // The parameter list uses parentheses and so stays at depth 0.
        if (line == "{") {
            ++depth;
            continue;
        }
        if (line == "}") {
            --depth;
            continue;
        }
        if (depth == 0 && line.rfind(".visible .entry ", 0) == 0) {
            // 16 is the length of ".visible .entry ", so the name runs from there up to the
            // opening parenthesis.
            entry = line.substr(16, line.find('(') - 16);
        }
        if (depth == 0 || line.back() == ':') continue;  // headers and labels
        // Cuts the guard with its blank, so "@%p1 bra DONE;" becomes "bra DONE;" and is judged by
        // its real opcode.
        if (line[0] == '@') line.erase(0, line.find(' ') + 1);
        out.emplace_back(entry, line);
    }
    return out;
}

// "ld" of "ld.global.f32 ...", ".reg" of ".reg .f32 ...".
std::string opcode_of(const std::string& instruction) {
    // The search starts at index 1 so that the leading dot of a directive is not taken for its
    // end: ".reg .f32" gives ".reg", and "ret;" gives "ret".
    return instruction.substr(0, instruction.find_first_of(" .;", 1));
}

TEST(PtxModuleLint, TextForm) {
    const std::string& text = module_text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '\n');
    EXPECT_EQ(text.back(), '\n');
    for (const char c : text) {
        // The range is printable ASCII, so tabs and carriage returns fail as well. A byte above
        // 0x7f fails whether char is signed or not: as a negative number it misses the lower
        // bound, as a positive one the upper.
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << static_cast<int>(c);
    }
    // rfind with position 0 can match only at the start, which makes it a prefix test. The three
    // header lines must therefore open the module in this order.
    EXPECT_EQ(text.rfind("\n.version 6.0\n.target sm_50\n.address_size 64\n", 0), 0u);
}

TEST(PtxModuleLint, EntriesAndParameterLists) {
    const auto entries = parsed_entries();
    // Must be an ASSERT: the loop below uses the same index for both lists and would run past
    // kEntries if the module had more entries.
    ASSERT_EQ(entries.size(), std::size(kEntries));
    std::set<std::string> names;
    for (size_t i = 0; i < entries.size(); ++i) {
        names.insert(entries[i].first);
        EXPECT_EQ(entries[i].first, kEntries[i].name);
        EXPECT_EQ(entries[i].second, kEntries[i].params) << kEntries[i].name;
    }
    // The set drops repeated names, so equal sizes mean that no entry is defined twice.
    EXPECT_EQ(names.size(), entries.size());
    // Every kernel start-up binds is in the module.
    for (const char* bound : ZevoStd::kCudaKernelEntries) EXPECT_EQ(names.count(bound), 1u) << bound;
    // Every entry is visible.
    EXPECT_EQ(occurrences(".entry"), entries.size());
}

TEST(PtxModuleLint, ForbiddenStateAndDirectives) {
    const std::string& text = module_text();
    // These are plain substring searches over the whole text, so a forbidden word fails even
    // inside a comment. The dot in "bar." lets it match forms such as bar.sync without matching
    // other words that merely contain "bar".
    for (const char* word : {".shared", ".local", ".const", ".func", "bar.", "barrier", ".maxntid", ".reqntid",
                             ".minnctapersm", ".maxnreg", ".ftz", ".extern"}) {
        EXPECT_EQ(text.find(word), std::string::npos) << word;
    }
}

TEST(PtxModuleLint, InstructionRules) {
    // An opcode new to the module must be added here, and only once the test interpreter can run
    // it. The list holds the first word alone, so "ld" covers the load forms with any modifier.
    static const std::set<std::string> known = {
        ".reg", "ld",  "st",  "cvta", "add", "sub", "mul",  "mad", "div", "rem", "fma", "sqrt", "neg", "abs",
        "min",  "max", "and", "or",  "xor", "not",  "shl", "shr", "setp", "selp", "bra", "cvt", "mov",
        "testp", "ex2", "lg2", "atom", "shfl", "ret"};
    // Integer forms of these opcodes take no rounding mode, so the rule below also asks for an f32
    // or f64 modifier: add.rn.f32 has to carry rn, add.s32 does not.
    static const std::set<std::string> arithmetic = {"add", "sub", "mul", "div", "sqrt", "fma"};
    for (const auto& [entry, ins] : body_instructions()) {
        const std::string op = opcode_of(ins);
        EXPECT_EQ(known.count(op), 1u) << ins;
        // The dotted modifiers of the opcode word.
        std::set<std::string> modifiers;
        // Only the text before the first blank is split: "mul.wide.u32 %rd1, %r2, 4;" gives mul,
        // wide and u32. Operands therefore cannot be mistaken for modifiers.
        std::istringstream word(ins.substr(0, ins.find(' ')));
        std::string part;
        while (std::getline(word, part, '.')) modifiers.insert(part);
        const bool floating = modifiers.count("f32") || modifiers.count("f64");
        if (arithmetic.count(op) && floating) {
            // The rounding mode has to be written out, even where leaving it off would mean the
            // same, so that the text itself shows it.
            EXPECT_EQ(modifiers.count("rn"), 1u) << ins;
        }
        if (op == "ex2" || op == "lg2") {
            EXPECT_TRUE(modifiers.count("approx") && modifiers.count("f32")) << ins;
        }
        // Status bits only; the one float atomic is in a reference kernel
        // that is never launched.
        if (op == "atom" && entry == "zevo_embedding_backward_f32_float_reference") {
            EXPECT_EQ(ins.rfind("atom.global.add.f32 ", 0), 0u) << ins;
        } else if (op == "atom") {
            // A status word can be shared by several kernels and threads. OR only sets bits, so
            // neither the order of threads nor a repeated report can erase an earlier one.
            EXPECT_EQ(ins.rfind("atom.global.or.b32 ", 0), 0u) << entry << ": " << ins;
        }
        // Element indices are 32-bit and widened only to a byte offset.
        if (op == "mul" && modifiers.count("wide")) {
            // Signed widening would turn an index with its top bit set into a negative offset; the
            // unsigned form keeps it positive.
            EXPECT_EQ(ins.rfind("mul.wide.u32 ", 0), 0u) << ins;
        }
        // mul.wide.u32 passes, since its modifier names the 32-bit source type. A form such as
        // mul.lo.u64 fails, while 64-bit add stays allowed for joining a base address and an
        // offset.
        if ((op == "mul" || op == "mad") && (modifiers.count("u64") || modifiers.count("s64"))) {
            ADD_FAILURE() << "64-bit integer arithmetic on an index: " << ins;
        }
        // cvt.<destination>.<source>: a narrower float destination rounds to nearest.
        if (op == "cvt") {
            // The destination comes first, so cvt.rn.f16.f32 narrows and must have rn, while
            // cvt.f32.f16 widens without loss and matches none of the three patterns.
            const std::string types = ins.substr(0, ins.find(' '));
            const bool narrowing = types.find(".f16.f32") != std::string::npos ||
                                   types.find(".f32.f64") != std::string::npos ||
                                   types.find(".f16.f64") != std::string::npos;
            if (narrowing) {
                EXPECT_EQ(modifiers.count("rn"), 1u) << ins;
            }
        }
        if (op == "shfl") {
            EXPECT_EQ(ins.rfind("shfl.sync.", 0), 0u) << ins;
            // The mask names the lanes that take part, and this one names all 32 of a warp. With
            // sync, the named lanes have to reach the shuffle together, so a kernel must not let
            // some of them branch away before it.
            EXPECT_NE(ins.find("0xffffffff"), std::string::npos) << ins;
        }
    }
}

// Every kernel has a real body: a placeholder that only returns writes no
// global memory.
TEST(PtxModuleLint, EveryKernelWritesGlobalMemory) {
    std::set<std::string> writers;
    for (const auto& [entry, ins] : body_instructions()) {
        // Atomics count as writes because some kernels may have a status word as their only
        // output. The trailing dot keeps the match to the global space.
        if (ins.rfind("st.global.", 0) == 0 || ins.rfind("atom.global.", 0) == 0) writers.insert(entry);
    }
    // Walks the expected table, not the parsed bodies, so a kernel with no instructions at all is
    // reported too.
    for (const Entry& e : kEntries) EXPECT_EQ(writers.count(e.name), 1u) << e.name;
}

}  // namespace
