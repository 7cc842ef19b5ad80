// Console text grid: sized cells drawn as one frame per call, or, before a
// size is set, single cells written straight to the terminal.

#include "stdlib/core/named_entry.h"
#include "stdlib/graphics/console_grid.h"

#include <cmath>
#include <iostream>

#include "stdlib/console/console_colors.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

// The one grid shared by all the grid functions. Its two vectors run row by row in parallel, and
// b_grid_init sizes them together with width and height.
ConsoleGridState& zevo_console_grid_state() {
    static ConsoleGridState state;
    return state;
}

std::string console_grid_frame(const ConsoleGridState& grid) {
    // Reserves enough for one allocation: 3 bytes for the cursor move, up to one newline per row,
    // and 4 more for the reset after each coloured cell.
    std::size_t bytes = 3 + static_cast<std::size_t>(grid.height);
    for (std::size_t i = 0; i < grid.cell_texts.size(); ++i) {
        bytes += grid.cell_texts[i].size() + grid.cell_colours[i].size();
        if (!grid.cell_colours[i].empty()) bytes += 4;
    }
    std::string frame;
    frame.reserve(bytes);
    // Moves the cursor home without clearing, so the new frame is written over the old one.
    frame += "\x1b[H";
    std::size_t cell = 0;
    for (std::int32_t y = 0; y < grid.height; ++y) {
        // Newlines go between rows only; one after the last row could scroll a terminal that is
        // exactly as high as the grid.
        if (y > 0) frame += '\n';
        for (std::int32_t x = 0; x < grid.width; ++x, ++cell) {
            const std::string& colour = grid.cell_colours[cell];
            if (colour.empty()) {
                frame += grid.cell_texts[cell];
            } else {
                frame += colour;
                frame += grid.cell_texts[cell];
                // Resetting after each coloured cell keeps its colour from running into an
                // uncoloured neighbour.
                frame += "\x1b[0m";
            }
        }
    }
    return frame;
}

namespace {

constexpr const char* kClearScreen = "\x1b[2J\x1b[H";

bool sized(const ConsoleGridState& grid) noexcept { return grid.width >= 1 && grid.height >= 1; }

void write_flushed(const std::string& text) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
}

// Floor to a cell coordinate; NaN, infinities and values beyond int32 give
// INT32_MIN, which lies outside every grid.
std::int32_t cell_coordinate(double d) noexcept {
    const double f = std::floor(d);
    // The range is tested before the cast because converting an out-of-range double to int32_t is
    // undefined.
    if (!(f >= -2147483648.0 && f < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(f);
}

// An empty result means no colour. Numbers select from the 256-colour palette after clamping and
// rounding, so 300 gives 255 and 2.6 gives 3, while NaN counts as 0. Other values must be a known
// colour name.
std::string colour_sequence(const Value* args, int argc, int line) {
    if (argc < 4 || args[3].is_nil()) return {};
    if (args[3].is_num()) {
        double d = args[3].as_num();
        if (d != d) d = 0.0;
        d = d < 0.0 ? 0.0 : (d > 255.0 ? 255.0 : d);
        return "\x1b[38;5;" + std::to_string(std::llround(d)) + "m";
    }
    const std::string& name = need_str_ref("grid_set", args[3], 3, line);
    int code = 0;
    if (!console_try_color_code(name, false, code)) {
        throw JitThrow("grid_set(): unknown color '" + name + "'", line);
    }
    return console_ansi_sequence({code});
}

Value b_grid_init(const char* self, const Value* args, int, int line) {
    const std::int32_t w = cell_coordinate(need_num(self, args[0], 0, line));
    const std::int32_t h = cell_coordinate(need_num(self, args[1], 1, line));
    // The sizes are already floored, so 400.9 passes as 400 and 0.9 fails as 0. The check comes
    // before the state is touched, so a failed call leaves the previous grid intact.
    if (w < 1 || w > 400 || h < 1 || h > 200) {
        throw JitThrow(std::string(self) + "(): width/height must be in range 1..400 and 1..200", line);
    }
    ConsoleGridState& grid = zevo_console_grid_state();
    grid.width = w;
    grid.height = h;
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    grid.cell_texts.assign(cells, " ");
    grid.cell_colours.assign(cells, std::string());
    write_flushed(kClearScreen);
    return Value::nil();
}

Value b_grid_set(const char* self, const Value* args, int argc, int line) {
    const double xd = need_num(self, args[0], 0, line);
    const double yd = need_num(self, args[1], 1, line);
    std::string text = args[2].to_str();
    if (text.empty()) text = " ";
    // Evaluated before the position is looked at, so an unknown colour throws even for a cell
    // outside the grid.
    std::string colour = colour_sequence(args, argc, line);
    const std::int32_t x = cell_coordinate(xd);
    const std::int32_t y = cell_coordinate(yd);
    ConsoleGridState& grid = zevo_console_grid_state();
    if (!sized(grid)) {
        if (x >= 0 && y >= 0) {
            // Terminal positions count from 1. Widening to 64 bits first keeps the addition from
            // overflowing at the largest int32 coordinate.
            std::string out = "\x1b[" + std::to_string(static_cast<std::int64_t>(y) + 1) + ";" +
                              std::to_string(static_cast<std::int64_t>(x) + 1) + "H";
            out += colour;
            out += text;
            if (!colour.empty()) out += "\x1b[0m";
            write_flushed(out);
        }
        return Value::nil();
    }
    // Positions outside the grid are ignored without an error. Inside it only the stored cell
    // changes; the screen follows at the next grid_draw.
    if (x >= 0 && x < grid.width && y >= 0 && y < grid.height) {
        const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.width) +
                                 static_cast<std::size_t>(x);
        grid.cell_texts[cell] = std::move(text);
        grid.cell_colours[cell] = std::move(colour);
    }
    return Value::nil();
}

Value b_grid_draw(const char*, const Value*, int, int) {
    const ConsoleGridState& grid = zevo_console_grid_state();
    // Before a size is set there is nothing to draw, because grid_set has already written its
    // cells directly.
    if (sized(grid)) write_flushed(console_grid_frame(grid));
    return Value::nil();
}

Value b_grid_clear(const char*, const Value*, int, int) {
    ConsoleGridState& grid = zevo_console_grid_state();
    // With a size set this blanks the stored cells only and the screen keeps its content until
    // grid_draw. Otherwise the terminal itself is cleared at once.
    if (sized(grid)) {
        for (std::string& t : grid.cell_texts) t.assign(1, ' ');
        for (std::string& c : grid.cell_colours) c.clear();
    } else {
        write_flushed(kClearScreen);
    }
    return Value::nil();
}

constexpr BuiltinEntry kEntries[] = {
    named<"grid_init", b_grid_init, 2, 2>("grid_init(width, height)",
        "Creates a terminal text grid of the given size."),
    named<"grid_set", b_grid_set, 3, 4>("grid_set(x, y, char, [color])",
        "Writes one terminal grid cell, optionally with color."),
    named<"grid_draw", b_grid_draw, 0, 0>("grid_draw()",
        "Draws the terminal grid to the console."),
    named<"grid_clear", b_grid_clear, 0, 0>("grid_clear()",
        "Clears every cell of the terminal grid."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> grid_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
