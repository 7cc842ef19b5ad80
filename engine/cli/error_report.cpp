/*
 * Shows an error that ended a run by handing its text, line and origin to one helper. An error
 * with an origin is quoted from that origin's text, any other from the source passed in.
 */
#include "cli/error_report.h"

#include "cli/messages.h"
#include "vm/error_origin.h"

namespace zevo::cli {

namespace {

void show(const std::string& source, const SourceOriginPtr& origin, int line, const std::string& message,
          int column) {
    SourceErrorPlace place;
    place.column = column;
    if (origin) place.file = origin->name;
    show_source_error(origin ? origin->text : source, line, message, place);
}

}  // namespace

void report_lex_error(const std::string& source, const LexError& e) {
    show(source, e.origin, e.line, e.what(), e.column);
}

void report_parse_error(const std::string& source, const ParseError& e) {
    // Column 0 means unknown, so the caret is placed from a quoted word in the message.
    show(source, e.origin, e.line, e.what(), 0);
}

void report_runtime_error(const std::string& source, const JitThrow& e) {
    SourceOriginPtr origin = std::move(zevo_uncaught_error_origin());
    // Leaves no origin behind that a later report could pick up.
    zevo_uncaught_error_origin() = nullptr;
    show(source, origin, e.line, "[Runtime Error] " + e.message, 0);
    print_stack_trace(e.frames);
}

}  // namespace zevo::cli
