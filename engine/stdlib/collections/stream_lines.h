#pragma once
// Line splitting shared by stream_from over text and stream_lines.

#include <string_view>

class GCArray;

namespace ZevoStd {

// A new array of the pieces between line feeds. The line feed is dropped
// and nothing else changes (a carriage return before it stays); a final line
// feed adds no empty line and empty text gives no lines.
GCArray* split_stream_lines(std::string_view text);

}  // namespace ZevoStd
