#pragma once
// Unpredictable bytes from the kernel (getrandom(2)), for keys, tokens and
// the pseudo-random generator's first seed.

#include <cstddef>
#include <string>

// Fills n bytes at out, retrying short reads and interrupted calls. Returns
// an empty string on success, else the system's error text.
std::string zevo_os_random_bytes(void* out, std::size_t n);
