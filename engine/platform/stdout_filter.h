// A process-wide filter on descriptor 1 that drops one kind of diagnostic
// line ("[0x...] ANOMALY: use of REX.w is meaningless (default operand size
// is 64)") and passes everything else through unchanged. Started once, by
// the drawing window; at normal exit everything written reaches the real
// standard output before the process ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Installs the filter the first time; later calls return at once. A start
// that fails leaves descriptor 1 as it was.
void zevo_start_stdout_anomaly_filter();

// True when text could begin a line that starts with "[0x".
bool zevo_stdout_is_possible_rex_anomaly_prefix(std::string_view text);

// True when the line (its line ending included or not) starts with "[0x"
// and holds the anomaly text.
bool zevo_stdout_is_anomaly_line(std::string_view line);

// The worker's line logic, apart from the descriptors: feed() takes what
// one read gave and passes on (through out) every complete line that is no
// anomaly and any unfinished rest that cannot become one; finish() passes
// on or drops what remains at end of input.
class StdoutAnomalyFilter {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit StdoutAnomalyFilter(Sink out) : out_(std::move(out)) {}
    void feed(std::string_view bytes);
    void finish();

private:
    Sink out_;
    std::string pending_;
    bool mid_line_ = false;  // the current line's start was passed on
};
