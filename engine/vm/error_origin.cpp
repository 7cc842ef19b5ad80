/*
 * Gives each thread its own origin, by reference, so writes last between calls.
 */
#include "vm/error_origin.h"

SourceOriginPtr& zevo_uncaught_error_origin() noexcept {
    thread_local SourceOriginPtr origin;
    return origin;
}
