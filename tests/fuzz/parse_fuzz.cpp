// libFuzzer target: any text given to the lexer and parser parses or fails
// with LexError/ParseError; a tree that parses exports as JSON, and the
// error-collecting parse of the same text never crashes either.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "frontend/ast_json.h"
#include "frontend/parser.h"
#include "frontend/token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    for (bool legacy : {true, false}) {
        try {
            Parser parser;
            parser.allow_legacy = legacy;
            std::unique_ptr<ZevoBlock> root = parser.parse_source(source);
            std::ostringstream json;
            write_ast_block_json(json, root.get());
        } catch (const LexError&) {
        } catch (const ParseError&) {
        }
        (void)collect_syntax_errors(source, legacy);
    }
    return 0;
}
