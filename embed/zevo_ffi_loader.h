#pragma once
// Inside the embedding interface only: the engine library's entry points,
// loaded on first use.

#include "zevo_engine_abi.h"
#include "zevo_ffi.hpp"

// The table of the loaded engine when it speaks this interface's version,
// else null.
const ZevoEngineApi* zevo_ffi_engine();

inline ZevoEngineInstance* zevo_ffi_instance(ZevoHandle vm) { return reinterpret_cast<ZevoEngineInstance*>(vm); }
