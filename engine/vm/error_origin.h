// Where the script error now leaving JitVM::run on this thread was raised:
// the imported file's origin, or null for the main script. The VM sets it
// with the error's stack trace; the driver's report reads and clears it.
#pragma once

#include "frontend/source_origin.h"

SourceOriginPtr& zevo_uncaught_error_origin() noexcept;
