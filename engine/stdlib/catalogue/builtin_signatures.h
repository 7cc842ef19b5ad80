#pragma once
// Signature labels and one-line descriptions of the builtins, for the
// language server's completion details, hover and signature help. The texts
// are the modules' own entry rows (each builtin's label and description sit
// beside its name and function); they are turned into a hash map on the
// first lookup and read-only afterwards.

#include <string>
#include <string_view>
#include <vector>

namespace ZevoStd {

// One catalogued builtin: its flat name, the label an editor shows for a
// call ("print(value, ...)") and a one-sentence description.
struct BuiltinSignatureRow {
    std::string_view name;
    std::string_view label;
    std::string_view description;
};

// Every entry row that carries a label, in the module list's order.
std::vector<BuiltinSignatureRow> catalogued_builtins();

// What an editor shows for one callable: the label, its description and
// the label's parameters as split_signature_parameters gives them.
struct LspSignatureInfo {
    std::string label;
    std::string documentation;
    std::vector<std::string> parameters;
};

// A lookup bound to the sorted names of the registered builtins. A name
// with a catalogue row gets that row; a registered name without one gets a
// generic record. The list is held by reference: it must outlive the lookup
// and stay unchanged while lookups run.
class BuiltinSignatureLookup {
public:
    // sorted_names: every registered builtin name, sorted byte-wise ascending.
    explicit BuiltinSignatureLookup(const std::vector<std::string>& sorted_names) noexcept
        : sorted_names_(sorted_names) {}

    // True when record now describes the builtin; false, with record left
    // exactly as it was, when the name is neither a row nor registered. The
    // name is taken as written: no folding, trimming or module prefix.
    bool lookup_builtin_signature(const std::string& name, LspSignatureInfo& record) const;

private:
    const std::vector<std::string>& sorted_names_;
};

// The parameter labels of a signature label: the text between the first
// "(" and the first ")" after it, split at commas outside square brackets,
// each piece trimmed and empty pieces dropped. Only the first call form of
// "f(a) | f(a, b)" counts.
std::vector<std::string> split_signature_parameters(const std::string& label);

// text without leading and trailing ASCII whitespace (space, \t, \n, \v,
// \f, \r). Bytes of 0x80 and above never count, so UTF-8 stays whole.
std::string trim_lsp_text(std::string text);

}  // namespace ZevoStd
