// `import "path"`: another source file compiled into the same chunk, at the
// place of the import and in the current scope, at most once per compile.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "bytecode/compiler_internal.h"
#include "frontend/parser.h"
#include "platform/regular_file_reader.h"

namespace {

namespace fs = std::filesystem;

struct ResolvedImport {
    std::string resolved;   // the path to open
    std::string key;        // canonical identity of the file
    std::string directory;  // where the file's own imports resolve
};

std::string text_dir(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

ResolvedImport resolve(const std::string& spec, const std::vector<std::string>& dirs) {
    ResolvedImport out;
    try {
        const fs::path sp(spec);
        const fs::path p = (dirs.empty() || sp.is_absolute()) ? sp : fs::path(dirs.back()) / sp;
        out.resolved = p.string();
        std::error_code ec;
        const fs::path canon = fs::weakly_canonical(p, ec);
        out.key = (!ec && !canon.empty()) ? canon.string() : out.resolved;
        out.directory = fs::path(out.key).parent_path().string();
    } catch (const fs::filesystem_error&) {
        std::string joined = spec;
        const bool rooted = !spec.empty() && (spec[0] == '/' || spec[0] == '\\');
        const bool drive = spec.size() > 1 && spec[1] == ':';
        if (!spec.empty() && !rooted && !drive && !dirs.empty()) joined = dirs.back() + "/" + spec;
        out.resolved = out.key = joined;
        out.directory = text_dir(joined);
    }
    return out;
}

// An imported source is larger than any script a person writes long before
// this; the bound keeps a link to an endless device from being read.
constexpr std::uintmax_t kMaxImportBytes = 64u << 20;

// Reads the whole file as text: "\r\n" line ends become "\n". Only a
// regular file, judged once it is open, so a FIFO never blocks the compile.
bool read_text(const std::string& path, std::string& out) {
    std::string raw;
    if (!zevo_read_small_file(path, kMaxImportBytes, raw)) return false;
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out.push_back(raw[i]);
    }
    return true;
}

// The file as the user would name it: relative to the working folder when
// that is possible, else the full path.
std::string shown_name(const std::string& key) {
    std::error_code ec;
    const fs::path rel = fs::proximate(fs::path(key), ec);
    return ec || rel.empty() ? key : rel.string();
}

}  // namespace

void JitCompiler::compile_import(const ImportStmt* s) {
    // Scripts written for either platform: a backslash separates too.
    std::string spec = s->path;
    for (char& ch : spec) {
        if (ch == '\\') ch = '/';
    }
    const ResolvedImport r = resolve(spec, dir_stack);
    if (imported_files.count(r.key)) return;
    if (importing_files.count(r.key)) throw std::runtime_error("순환 import 감지: " + r.key);

    std::string source;
    if (!read_text(r.resolved, source) && !(r.resolved != spec && read_text(spec, source))) {
        throw std::runtime_error("import 실패 - 파일 없음: " + r.key);
    }

    // Errors raised in this file are shown against its own text.
    auto origin = std::make_shared<SourceOrigin>();
    origin->name = shown_name(r.key);
    origin->text = source;

    Parser parser;
    parser.allow_legacy = true;
    std::unique_ptr<ZevoBlock> program;
    try {
        program = parser.parse_source(source);
    } catch (LexError& e) {
        e.origin = origin;
        throw;
    } catch (ParseError& e) {
        e.origin = origin;
        throw;
    }

    importing_files.insert(r.key);
    dir_stack.push_back(r.directory);
    const std::uint64_t begin = chunk.code.size();
    compile_block(program.get());
    chunk.source_ranges.push_back(JitSourceRange{begin, chunk.code.size(), std::move(origin)});
    dir_stack.pop_back();
    importing_files.erase(r.key);
    imported_files.insert(r.key);
}
