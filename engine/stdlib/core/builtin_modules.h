#pragma once
// The modules' entry lists as the registry and the signature catalogue walk
// them. Each module defines its own list (see named_entry.h);
// modules_list.cpp names them all in one place.

#include <span>

#include "vm/builtin_abi.h"

namespace ZevoStd {

using EntryListFn = std::span<const BuiltinEntry> (*)() noexcept;

// Every module's list, in registration order.
std::span<const EntryListFn> builtin_modules() noexcept;

}  // namespace ZevoStd
