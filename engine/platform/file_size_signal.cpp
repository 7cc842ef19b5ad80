/*
 * Changes the signal's handling for the whole process, not one thread.
 */
#include "platform/file_size_signal.h"

#include <csignal>

void zevo_ignore_file_size_signal() noexcept { ::signal(SIGXFSZ, SIG_IGN); }
