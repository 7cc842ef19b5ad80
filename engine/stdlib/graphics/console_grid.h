#pragma once
// The process-wide character-cell canvas behind the grid_ builtins. Used
// from the script thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace ZevoStd {

struct ConsoleGridState {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::string> cell_texts;    // row by row, width * height
    std::vector<std::string> cell_colours;  // escape before each text, or ""
};

ConsoleGridState& zevo_console_grid_state();

// The frame grid_draw writes: cursor home, then every row, "\n" between rows.
std::string console_grid_frame(const ConsoleGridState& grid);

}  // namespace ZevoStd
