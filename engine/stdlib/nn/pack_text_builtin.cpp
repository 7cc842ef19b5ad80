// dataset_pack_text: texts, or the bytes of files, streamed into one token
// shard, each byte one id, optionally framed by the tokenizer's bos and eos
// ids. Memory stays bounded by the chunk size however large the input, and
// the shard replaces its target only once it is complete.

#include <cstdint>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "platform/file_reader.h"
#include "stdlib/core/checkers.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/tokdata_common.h"
#include "stdlib/nn/token_shard.h"
#include "stdlib/nn/tokenizer_handle.h"
#include "vm/objects.h"

namespace ZevoStd {

// Checks the arguments, builds the shard in a temporary file in one forward pass, then patches it
// and commits. ShardPacker holds the running source and token counts and the reused buffers;
// pack_sources feeds it one string at a time, and the settings say whether that string is the text
// itself or a path to read. The header goes out first with a zero count and is rewritten once the
// count is known. The checksum must follow that rewrite, since it covers the header, and the
// commit must follow the footer.
Value b_dataset_pack_text(const Value* args, int argc, int line);

namespace {

constexpr const char* kName = "dataset_pack_text";

constexpr BuiltinEntry kEntries[] = {
    {"dataset_pack_text", b_dataset_pack_text, "dataset_pack_text(source, tokenizer, path, [options])",
     "Streams text or source files into a bounded uint32 token dataset."},
};

constexpr std::uint64_t kDefaultChunk = 65536;
constexpr std::uint64_t kMaxChunk = 4194304;
constexpr std::size_t kMaxSources = 1000000;

// chunk counts source bytes, not output bytes; each becomes a 4-byte id, so the largest chunk,
// 4194304, needs 16777216 bytes of scratch.
struct PackSettings {
    bool files = false;
    std::size_t chunk = kDefaultChunk;
    std::uint32_t bos = kTokDataNoId;  // kTokDataNoId: not written
    std::uint32_t eos = kTokDataNoId;
};

PackSettings read_settings(const GCDict* options, const TokDataTokenizerMetadata& tok, int line) {
    tokdata_validate_options(kName, options, {"input", "chunk_bytes", "add_bos", "add_eos"}, line);
    PackSettings s;
    if (const Value* input = tokdata_dict_find(options, "input")) {
        if (!input->is_str()) nn_fail(kName, "option input must be a string", line);
        const std::string& mode = input->as_string()->str;
        if (mode != "text" && mode != "files") nn_fail(kName, "option input must be 'text' or 'files'", line);
        s.files = mode == "files";
    }
    if (const Value* chunk = tokdata_dict_find(options, "chunk_bytes"))
        s.chunk = static_cast<std::size_t>(tokdata_safe_integer(kName, *chunk, "chunk_bytes", 1, kMaxChunk, line));
    if (tokdata_option_bool(kName, options, "add_bos", false, line)) {
        // Without this check the sentinel would be copied into s.bos and special() would skip it,
        // dropping the request without a word.
        if (tok.bos_id == kTokDataNoId) nn_fail(kName, "add_bos requires a configured bos_id", line);
        s.bos = tok.bos_id;
    }
    if (tokdata_option_bool(kName, options, "add_eos", false, line)) {
        if (tok.eos_id == kTokDataNoId) nn_fail(kName, "add_eos requires a configured eos_id", line);
        s.eos = tok.eos_id;
    }
    return s;
}

// The shard's body as it is written: counts and the two reused buffers.
class ShardPacker {
public:
    ShardPacker(std::ostream& out, const PackSettings& settings, int line)
        : out_(out), settings_(settings), line_(line) {
        // Each source byte expands to four output bytes. This sets capacity only;
        // dataset_append_bytes grows the size within it, so a full chunk needs no reallocation.
        scratch_.reserve(4 * settings.chunk);
        if (settings.files) read_buffer_.reserve(settings.chunk);
    }

    std::uint64_t sources() const noexcept { return sources_; }
    std::uint64_t tokens() const noexcept { return tokens_; }

    // Writes bos, the source's bytes, then eos. Framing is per source, so an empty text still adds
    // the configured ids: with both set, "ab" and "" give 4 + 2 = 6 tokens.
    void source(const std::string& text) {
        ++sources_;
        special(settings_.bos);
        if (settings_.files) {
            file_bytes(text);
        } else {
            const auto* p = reinterpret_cast<const unsigned char*>(text.data());
            // With the default chunk of 65536, a text of 150000 bytes goes out as 65536, 65536 and
            // 18928.
            for (std::size_t at = 0; at < text.size(); at += settings_.chunk) {
                const std::size_t n = text.size() - at < settings_.chunk ? text.size() - at : settings_.chunk;
                dataset_append_bytes(out_, p + at, n, scratch_, tokens_, kName, line_);
            }
        }
        special(settings_.eos);
    }

private:
    void special(std::uint32_t id) {
        if (id == kTokDataNoId) return;
        // Equality is enough because tokens_ never passes the limit: this method adds one at a
        // time, and dataset_append_bytes checks before adding.
        if (tokens_ == kTokDataMaxShardTokens) nn_fail(kName, "token count exceeds the uint32 shard limit", line_);
        unsigned char word[4];
        tokdata_put_le(word, id, 4);
        out_.write(reinterpret_cast<const char*>(word), 4);
        if (!out_) nn_fail(kName, "failed writing token payload", line_);
        ++tokens_;
    }

    void file_bytes(const std::string& path) {
        tokdata_validate_path(kName, path, line_);
        ZevoFileReader reader;
        if (!reader.open(path)) nn_fail(kName, "cannot open source file '" + path + "'", line_);
        for (;;) {
            // The buffer's size serves as the byte count below, so the previous read must be gone
            // first.
            read_buffer_.clear();
            const long got = reader.read_into(read_buffer_, settings_.chunk);
            if (got == 0) return;
            if (got < 0) nn_fail(kName, "failed reading source file '" + path + "'", line_);
            dataset_append_bytes(out_, reinterpret_cast<const unsigned char*>(read_buffer_.data()),
                                 read_buffer_.size(), scratch_, tokens_, kName, line_);
        }
    }

    std::ostream& out_;
    // Held by reference, like the stream, so both must outlive the packer; the builtin declares
    // them before it.
    const PackSettings& settings_;
    int line_;
    std::uint64_t sources_ = 0;
    std::uint64_t tokens_ = 0;
    std::vector<unsigned char> scratch_;
    std::string read_buffer_;
};

// A lone string counts as one source, and an empty array as none, which still yields a shard, with
// zero tokens.
void pack_sources(ShardPacker& packer, const Value& source, int line) {
    if (source.is_str()) {
        packer.source(source.as_string()->str);
        return;
    }
    if (!source.is_arr()) nn_fail(kName, "sources must be a string or flat string array", line);
    const ArrayElements& items = source.as_array()->elements;
    if (items.size() > kMaxSources) nn_fail(kName, "too many sources", line);
    for (std::size_t k = 0; k < items.size(); ++k) {
        // Checked on reaching each item, so a bad third one is reported as source 3 after two were
        // written; the throw unwinds through the temporary's guard and the target stays as it was.
        if (!items[k].is_str()) nn_fail(kName, "source " + std::to_string(k + 1) + " must be a string", line);
        packer.source(items[k].as_string()->str);
    }
}

void write_le(std::ostream& out, const unsigned char* bytes, std::size_t n) {
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> dataset_pack_builtin_entries() noexcept { return kEntries; }

Value b_dataset_pack_text(const Value* args, int argc, int line) {
    need_args(kName, argc, 3, 4, line);
    const TokDataTokenizerMetadata tok = tokdata_need_tokenizer(kName, args[1], line);
    const std::string& path = need_str_ref(kName, args[2], 2, line);
    tokdata_validate_path(kName, path, line);
    const GCDict* options = argc == 4 && !args[3].is_nil() ? need_dict(kName, args[3], 3, line) : nullptr;
    const PackSettings settings = read_settings(options, tok, line);

    TokDataTempGuard temp(kName, path, "cannot open temporary shard", line);
    std::ostream& out = temp.stream();
    // The zero count only holds the header's place. The returned array is a temporary that lives
    // to the end of this full expression, long enough for the write.
    write_le(out, dataset_shard_header(0, tok.vocab_size).data(), kTokDataShardHeaderBytes);
    if (!out) nn_fail(kName, "failed writing shard header", line);
    ShardPacker packer(out, settings, line);
    pack_sources(packer, args[0], line);

    // The count is known only now; the footer hashes the bytes as they
    // reached the file.
    const std::uint64_t n = packer.tokens();
    out.seekp(0);
    write_le(out, dataset_shard_header(n, tok.vocab_size).data(), kTokDataShardHeaderBytes);
    // dataset_hash_prefix opens the file by its path through another stream, so buffered bytes
    // must be out before it runs.
    out.flush();
    if (!out) nn_fail(kName, "failed finalizing shard header", line);
    const std::uint64_t payload_end = kTokDataShardHeaderBytes + 4 * n;
    const std::uint64_t checksum = dataset_hash_prefix(temp.temp_path(), payload_end, kName, line);
    unsigned char footer[8];
    tokdata_put_le(footer, checksum, 8);
    // Rewriting the header left the write position just behind it; without this seek the footer
    // would land on the start of the payload.
    out.seekp(static_cast<std::streamoff>(payload_end));
    write_le(out, footer, sizeof footer);
    out.flush();
    if (!out) nn_fail(kName, "failed writing shard checksum", line);
    tokdata_commit_file(kName, temp, line);

    GCDict* d = GC::allocate<GCDict>();
    auto& e = d->entries;
    e.emplace("format", Value::string("zevo.dataset.uint32.v1"));
    e.emplace("path", Value::string(path));
    e.emplace("source_count", Value::number(static_cast<double>(packer.sources())));
    e.emplace("token_count", Value::number(static_cast<double>(n)));
    e.emplace("vocab_size", Value::number(tok.vocab_size));
    // Given as text because a script number is a double, which cannot hold every 64-bit value
    // exactly.
    e.emplace("checksum", Value::string(tokdata_hex64(checksum)));
    e.emplace("file_bytes", Value::number(static_cast<double>(payload_end + 8)));
    return Value::object(d);
}

}  // namespace ZevoStd
