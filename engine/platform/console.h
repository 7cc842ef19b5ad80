// Console helpers: sleeping, clearing the screen, reading one key, terminal
// queries on standard output, console setup and the platform name.
#pragma once

// Blocks the calling thread for ms milliseconds; ms below 1 returns at once.
void zevo_sleep(int ms);

// Clears the screen with ANSI escapes on standard output. Returns 0, or 1
// when standard output is in a failed state.
int zevo_cls();

// Reads one key from standard input without echo and without waiting for
// Enter (Enter reads as 13, Ctrl+C as 3). Returns the byte 0-255, or -1 at
// end of input or on a read error. The terminal mode is always restored.
int zevo_getch();

// True when standard output is a terminal.
bool zevo_stdout_is_terminal();

// The visible size of the terminal on standard output, in character cells;
// both 0 when standard output is no terminal or the size cannot be read.
struct ZevoTerminalSize {
    int width = 0;
    int height = 0;
};
ZevoTerminalSize zevo_stdout_size();

// The engine's own colours (error labels, source excerpts, stack traces,
// type diagnostics): on until switched off, which the engine does when
// NO_COLOR is set or its output is captured for a report. What a script
// writes is never touched. Returns the setting it replaced.
bool zevo_set_engine_colour(bool on) noexcept;
// `sequence` while the engine's colours are on, else "".
const char* zevo_colour(const char* sequence) noexcept;

// "Linux".
const char* zevo_platform_name();
