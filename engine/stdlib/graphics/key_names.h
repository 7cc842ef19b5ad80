// Key and button names of the input builtins, and the names window key
// events are queued under. Codes follow the virtual-key numbering scripts
// know (letters and digits as their characters, 0x70.. the function keys).
#pragma once

#include <string>
#include <string_view>

namespace ZevoStd {

// Spaces, hyphens and underscores removed, the rest lower-cased.
std::string zevo_key_normalise(std::string_view name);

// The code a key name tests, 0 when the name is not recognised.
int zevo_key_virtual_code(std::string_view name);

// The name a window key-down of code is queued under; "" for a code that
// has none.
std::string_view zevo_window_key_name(int code);

// The code a mouse button name tests, 0 when not recognised.
int zevo_mouse_button_code(std::string_view name);

}  // namespace ZevoStd
