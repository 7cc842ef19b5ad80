#pragma once
// The constant rows behind the builtin signature catalogue, one list per
// area of the library. The lookup (builtin_signatures.cpp) walks the lists
// in the order of signature_row_lists(); nothing here is read from a file.

#include <span>
#include <string_view>

namespace ZevoStd {

// One documented builtin: its flat name, the label an editor shows for a
// call ("print(value, ...)") and a one-sentence description.
struct BuiltinSignatureRow {
    std::string_view name;
    std::string_view label;
    std::string_view description;
};

std::span<const BuiltinSignatureRow> core_signature_rows() noexcept;
std::span<const BuiltinSignatureRow> data_signature_rows() noexcept;
std::span<const BuiltinSignatureRow> host_signature_rows() noexcept;
std::span<const BuiltinSignatureRow> ai_signature_rows() noexcept;
std::span<const BuiltinSignatureRow> autograd_signature_rows() noexcept;
std::span<const BuiltinSignatureRow> services_signature_rows() noexcept;

using SignatureRowsFn = std::span<const BuiltinSignatureRow> (*)() noexcept;

// Every area's row list, in the catalogue's written order.
std::span<const SignatureRowsFn> signature_row_lists() noexcept;

}  // namespace ZevoStd
