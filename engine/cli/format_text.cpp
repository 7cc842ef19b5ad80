// Re-indentation by the program's block structure: the lexer finds the
// string literals and the tokens, the block layout says how deep each line
// stands. Nothing but the white space around a line outside a literal is
// ever changed, so formatting cannot change what a program does.
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/format_mode.h"
#include "frontend/block_layout.h"
#include "frontend/lexer.h"
#include "frontend/parser.h"

namespace zevo::cli {

namespace {

bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

using Span = std::pair<std::size_t, std::size_t>;

// The 1-based line each token starts on: a literal over several lines is
// noted by the lexer at its end, so its start comes from its byte span.
std::vector<std::int32_t> token_start_lines(const std::string& text, const std::vector<Token>& tokens,
                                            const std::vector<Span>& spans) {
    std::vector<std::int32_t> lines(tokens.size());
    std::size_t span = 0, scanned = 0;
    std::int32_t line = 1;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const TT type = tokens[k].type;
        if ((type == TT::STRING || type == TT::INTERP_STRING) && span < spans.size()) {
            const std::size_t at = spans[span++].first;
            for (; scanned < at; ++scanned) line += text[scanned] == '\n';
            lines[k] = line;
        } else {
            lines[k] = tokens[k].line;
        }
    }
    return lines;
}

}  // namespace

std::string trim_zevo_line(std::string line) {
    std::size_t b = 0, e = line.size();
    while (b < e && is_c_space(static_cast<unsigned char>(line[b]))) ++b;
    while (e > b && is_c_space(static_cast<unsigned char>(line[e - 1]))) --e;
    if (b == 0 && e == line.size()) return line;
    return line.substr(b, e - b);
}

std::string format_zevo_text(const std::string& source) {
    const std::string text = lf_line_endings(source);
    std::vector<Span> spans;
    Lexer lexer;
    lexer.literal_spans = &spans;
    const std::vector<Token> tokens = lexer.tokenize(text);
    const BlockLayout layout = scan_block_layout(tokens);
    const std::vector<std::int32_t> starts = token_start_lines(text, tokens, spans);
    if (layout.deepest > Parser::kMaxNesting) {
        // Text the parser would refuse: no output is built at all, so the
        // indentation of a huge nesting never has to fit in memory.
        std::size_t k = 0;
        while (layout.levels[k] <= Parser::kMaxNesting) ++k;
        throw std::runtime_error("blocks nested deeper than " + std::to_string(Parser::kMaxNesting) +
                                 " levels at line " + std::to_string(starts[k]) + "; the file was left unchanged");
    }

    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t tok = 0, span = 0;
    // The level after the last line break token: where a line without a
    // token of its own (blank, or only a comment) stands.
    std::int32_t carry = 0;
    std::int32_t line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++line;
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        const std::size_t line_start = pos;
        pos = nl + 1;
        while (span < spans.size() && spans[span].second <= line_start) ++span;
        // Literal bytes at either end of the line stay as they are.
        const bool starts_inside = span < spans.size() && spans[span].first < line_start;
        std::size_t end_span = span;
        while (end_span < spans.size() && spans[end_span].second <= nl) ++end_span;
        const bool ends_inside = end_span < spans.size() && spans[end_span].first < nl;

        std::int32_t level = carry;
        bool first = true;
        while (tok < tokens.size() && tokens[tok].type != TT::END_OF_FILE && starts[tok] <= line) {
            if (tokens[tok].type == TT::NEWLINE) {
                carry = layout.levels[tok];
            } else if (first && starts[tok] == line) {
                level = layout.levels[tok];
                first = false;
            }
            ++tok;
        }

        std::size_t b = line_start, e = nl;
        if (!ends_inside)
            while (e > b && is_c_space(static_cast<unsigned char>(text[e - 1]))) --e;
        if (starts_inside) {
            out.append(text, b, e - b);
        } else {
            // A byte order mark stays first, ahead of the indentation.
            if (line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
                out.append(text, 0, 3);
                b += 3;
            }
            while (b < e && is_c_space(static_cast<unsigned char>(text[b]))) ++b;
            if (b < e) {
                out.append(static_cast<std::size_t>(level) * 2, ' ');
                out.append(text, b, e - b);
            }
        }
        out.push_back('\n');
    }
    return out;
}

}  // namespace zevo::cli
