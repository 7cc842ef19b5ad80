// The file-size limit (ulimit -f) as an error instead of a signal.
#pragma once

// Ignores SIGXFSZ, so a write past RLIMIT_FSIZE fails with EFBIG and the
// writer can report it and remove its temporary file, instead of the
// process dying mid-save. Children get the default action back when they
// are started.
void zevo_ignore_file_size_signal() noexcept;
