/*
 * Prepares messages in the chosen language and prints source errors and stack traces to standard
 * error. One process-wide language setting steers all of it: known phrases are swapped first, then
 * the bracketed labels, and the error display adds the location, the source line and a caret mark.
 * The language has to be set before a message is shown, since text is translated at the moment of
 * printing.
 */
#include "cli/messages.h"

#include <algorithm>
#include <iostream>

#include "platform/console.h"
#include "vm/error_texts.h"

namespace zevo::cli {

namespace {

// Korean texts are built from code points once, so the source file stays ASCII
// where it matters and the bytes are unambiguous.
struct KoreanTexts {
    std::string error = zevo_utf8({0xC624, 0xB958});                                  // 오류
    std::string runtime_error = zevo_utf8({0xB7F0, 0xD0C0, 0xC784, 0x20, 0xC624, 0xB958});  // 런타임 오류
    std::string internal_error = zevo_utf8({0xB0B4, 0xBD80, 0x20, 0xC624, 0xB958});   // 내부 오류
    std::string parse_error = zevo_utf8({0xC988, 0xBCF4, 0x20, 0xD30C, 0xC11C, 0x20, 0xC624, 0xB958});  // 즈보 파서 오류
    std::string line_word = zevo_utf8({0xBC88, 0xC9F8, 0x20, 0xC904});                // 번째 줄
    std::string col_word = zevo_utf8({0xBC88, 0xC9F8, 0x20, 0xCE78});                 // 번째 칸
};

const KoreanTexts& korean() {
    static const KoreanTexts texts;
    return texts;
}

struct Phrase {
    const char* code;
    const char* english;
    const char* korean;
};

// Expands to one table row per translated error, pairing the texts that share a name in both
// languages.
#define ZEVO_PHRASE(name) {errors::ko::name.code, errors::en::name.text, errors::ko::name.text},
constexpr Phrase kPhrases[] = {ZEVO_TRANSLATED_ERRORS(ZEVO_PHRASE)};
#undef ZEVO_PHRASE

bool is_korean() { return message_language() == "ko"; }

}  // namespace

// Returned by reference so that a caller can set it. Any value other than "ko" gives English.
std::string& message_language() {
    static std::string language = "en";
    return language;
}

// Encodes each code point in one to four bytes. 0xC624 takes the three-byte branch: 0xE0 | 0xC,
// 0x80 | 0x18 and 0x80 | 0x24 give EC 98 A4.
std::string zevo_utf8(const std::vector<uint32_t>& code_points) {
    std::string out;
    for (uint32_t c : code_points) {
        if (c <= 127) {
            out += (char)c;
        } else if (c < 2048) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c <= 0xFFFF) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string pick_language_text(const std::string& english, const std::string& korean_text) {
    return is_korean() ? korean_text : english;
}

void replace_all(std::string& text, const std::string& search, const std::string& replacement) {
    // An empty search text is found at every position, so the loop would not end.
    if (search.empty()) return;
    size_t pos = text.find(search);
    while (pos != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Continues behind the inserted text, so a replacement that contains the search text is
        // not replaced again.
        pos = text.find(search, pos + replacement.size());
    }
}

// Works in both directions: in English mode, Korean phrases are turned back into English. Text
// that matches no table entry passes through unchanged.
std::string translate_error_codes(std::string message) {
    bool ko = is_korean();
    for (const Phrase& p : kPhrases) {
        // Phrases next to their code go first, so the code picks the wording; the second loop then
        // handles phrases that stand without one.
        std::string code = std::string(p.code) + " ";
        if (ko) replace_all(message, code + p.english, code + p.korean);
        else replace_all(message, code + p.korean, code + p.english);
    }
    for (const Phrase& p : kPhrases) {
        if (ko) replace_all(message, p.english, p.korean);
        else replace_all(message, p.korean, p.english);
    }
    return message;
}

std::string localize_message(const std::string& message) {
    std::string text = translate_error_codes(message);
    const KoreanTexts& k = korean();
    // The labels are searched with their brackets, so "[Error]" is not found inside "[Runtime
    // Error]" and the order of the entries does not matter.
    const std::pair<const char*, const std::string*> labels[] = {
        {"Zevo Parse Error", &k.parse_error},
        {"Runtime Error", &k.runtime_error},
        {"Internal Error", &k.internal_error},
        {"Error", &k.error},
    };
    for (const auto& [english, korean_label] : labels) {
        replace_all(text, std::string("[") + english + "]",
                    "[" + pick_language_text(english, *korean_label) + "]");
    }
    return text;
}

void show_source_error(const std::string& source, int line, const std::string& message) {
    show_source_error(source, line, message, SourceErrorPlace{});
}

// Lines and columns count from 1. A line of 0 or less, or one past the end of the text, prints the
// message alone; a column of 0 leaves the caret to the first quoted word of the message.
void show_source_error(const std::string& source, int line, const std::string& message,
                       const SourceErrorPlace& place) {
    std::string quoted;
    // A known column takes precedence: no quoted word is read then, and the mark is a single
    // caret.
    size_t q1 = place.column > 0 ? std::string::npos : message.find('\'');
    if (q1 != std::string::npos) {
        size_t q2 = message.find('\'', q1 + 1);
        // Taken from the message before translation. An empty pair of quotes is ignored.
        if (q2 != std::string::npos && q2 > q1 + 1) quoted = message.substr(q1 + 1, q2 - q1 - 1);
    }

    // Find the requested line without copying the whole source.
    bool found = false;
    std::string_view text_line;
    if (line > 0) {
        size_t start = 0;
        int current = 1;
        // Stops at the wanted line or at the end of the text. A text that ends in a newline has
        // one more, empty line, so an error reported there is still found.
        while (true) {
            size_t nl = source.find('\n', start);
            if (current == line) {
                text_line = std::string_view(source).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                found = true;
                break;
            }
            if (nl == std::string::npos) break;
            start = nl + 1;
            ++current;
        }
    }

    const char* red = zevo_colour("\x1b[1;31m");
    const char* blue = zevo_colour("\x1b[1;34m");
    const char* yellow = zevo_colour("\x1b[1;33m");
    const char* reset = zevo_colour("\x1b[0m");
    if (!found) {
        std::cerr << "\n" << red << localize_message(message) << reset << "\n";
    } else {
        size_t caret = 0;
        if (place.column > 0) {
            // A column past the end is moved to just behind the last byte: column 12 on a line of
            // 5 bytes gives caret 5, shown as col 6.
            caret = std::min<size_t>(static_cast<size_t>(place.column - 1), text_line.size());
        } else if (!quoted.empty()) {
            // For "x = foo + 1" and a message quoting 'foo', the caret is 4, the column 5 and the
            // mark three carets wide. A word that is not on the line leaves the caret at the
            // start.
            size_t at = text_line.find(quoted);
            if (at != std::string_view::npos) caret = at;
        }
        size_t column = caret + 1;
        std::string g = localize_message(message);
        const KoreanTexts& k = korean();
        // A message that already names its line gets no second location.
        if (g.find("(line ") == std::string::npos && g.find(k.line_word) == std::string::npos) {
            const std::string file = place.file.empty() ? std::string() : place.file + ", ";
            std::string suffix = is_korean()
                ? " (" + file + std::to_string(line) + k.line_word + ", " + std::to_string(column) + k.col_word + ")"
                : " (" + file + "line " + std::to_string(line) + ", col " + std::to_string(column) + ")";
            // The location goes at the end of the first line, so further lines of a longer message
            // stay below it.
            size_t nl = g.find('\n');
            if (nl == std::string::npos) g += suffix;
            else g.insert(nl, suffix);
        }
        std::string number = std::to_string(line);
        std::cerr << "\n" << red << g << reset << "\n";
        std::cerr << blue << number << " |" << reset << " " << text_line << "\n";
        // Padding as wide as the line number puts this bar under the one above.
        std::cerr << std::string(number.size(), ' ') << " " << blue << "|" << reset << " "
                  << std::string(caret, ' ') << yellow
                  << std::string(quoted.empty() ? 1 : quoted.size(), '^') << reset << "\n";
    }
    std::cerr << "\n";
    std::cerr.flush();
}

void print_stack_trace(const std::vector<StackFrameInfo>& frames) {
    // Without frames not even the heading is printed.
    if (frames.empty()) return;
    const char* reset = zevo_colour("\x1b[0m");
    std::cerr << zevo_colour("\x1b[1;36m") << pick_language_text("Stack trace:", "스택 트레이스:") << reset
              << "\n";
    for (size_t i = 0; i < frames.size(); ++i) {
        std::cerr << "  ";
        // The arrow marks the first frame; the others get blanks of the same width so the names
        // line up.
        if (i == 0) std::cerr << zevo_colour("\x1b[1;31m") << "->" << reset << " ";
        else std::cerr << "   ";
        std::cerr << frames[i].function << " (line "
                  << frames[i].line << ")\n";
    }
    std::cerr << "\n";
    std::cerr.flush();
}

}  // namespace zevo::cli
