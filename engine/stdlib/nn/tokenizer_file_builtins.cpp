// The tokenizer file: 40 bytes holding the magic "ZEVOTOK1", version 1, the
// three special ids (0xFFFFFFFF when absent), the vocabulary size, flags 0
// and the FNV-1a-64 of the 32 bytes before it, all little-endian.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/path_text.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/tokdata_common.h"
#include "stdlib/nn/tokenizer_handle.h"

namespace ZevoStd {

Value b_tokenizer_save(const char* self, const Value* args, int argc, int line);
Value b_tokenizer_load(const char* self, const Value* args, int argc, int line);

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"tokenizer_save", b_tokenizer_save, 2, 2>("tokenizer_save(tokenizer, path)",
        "Writes a tokenizer to a file."),
    named<"tokenizer_load", b_tokenizer_load, 1, 1>("tokenizer_load(path)",
        "Reads a tokenizer from a file."),
};

// 8 bytes of magic, six 4-byte fields and the 8-byte hash: 8 + 24 + 8 = 40.
constexpr std::size_t kFileBytes = 40;
// A char array rather than a string literal, so there is no terminating zero and sizeof gives the
// 8 bytes that are written and compared.
constexpr char kMagic[8] = {'Z', 'E', 'V', 'O', 'T', 'O', 'K', '1'};

using TokenizerFile = std::array<unsigned char, kFileBytes>;

// Absent ids need no special case, because kTokDataNoId is itself the 0xFFFFFFFF that the format
// stores. The offsets here must match those read in b_tokenizer_load.
TokenizerFile encode_file(const TokDataTokenizerMetadata& tok) {
    TokenizerFile f{};
    std::memcpy(f.data(), kMagic, sizeof kMagic);
    tokdata_put_le(f.data() + 8, 1, 4);
    tokdata_put_le(f.data() + 12, tok.bos_id, 4);
    tokdata_put_le(f.data() + 16, tok.eos_id, 4);
    tokdata_put_le(f.data() + 20, tok.pad_id, 4);
    tokdata_put_le(f.data() + 24, tok.vocab_size, 4);
    tokdata_put_le(f.data() + 28, 0, 4);
    // Must stay the last write, since the hash covers bytes 0 to 31 as they stand at this point.
    tokdata_put_le(f.data() + 32, tokdata_fnv1a64(f.data(), 32), 8);
    return f;
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> tokenizer_file_builtin_entries() noexcept { return kEntries; }

// The handle and the path are checked before any file is opened. The result is the number of bytes
// written, which is the same 40 for every tokenizer.
Value b_tokenizer_save(const char* self, const Value* args, int, int line) {
    const TokDataTokenizerMetadata tok = tokdata_need_tokenizer(self, args[0], line);
    const std::string& path = need_str_ref(self, args[1], 1, line);
    tokdata_validate_path(self, path, line);
    const TokenizerFile bytes = encode_file(tok);

    TokDataTempGuard temp(self, path, "cannot open temporary output", line);
    std::ostream& out = temp.stream();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out before the stream is tested. Without it a write error could show
    // up only after the test, and the commit would go ahead on an incomplete file.
    out.flush();
    if (!out) nn_fail(self, "failed writing tokenizer", line);
    tokdata_commit_file(self, temp, line);
    return Value::number(static_cast<double>(kFileBytes));
}

// The checks run from the outside in: size, magic, version and flags, hash, then the meaning of
// the fields. A file of another kind is thus reported as such and not as a damaged tokenizer.
Value b_tokenizer_load(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    tokdata_validate_path(self, path, line);
    const std::filesystem::path file = fs_path_from_utf8(path);

    std::error_code ec;
    // The error_code overload does not throw for a missing file, so the failure can be reported
    // through nn_fail with the script line.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) nn_fail(self, "cannot inspect tokenizer: " + ec.message(), line);
    if (size != kFileBytes) nn_fail(self, "invalid tokenizer file size", line);
    std::ifstream in(file, std::ios::binary);
    if (!in) nn_fail(self, "cannot open tokenizer", line);
    TokenizerFile f{};
    in.read(reinterpret_cast<char*>(f.data()), static_cast<std::streamsize>(f.size()));
    // Still needed after the size check, because the file can change between the two calls.
    if (static_cast<std::size_t>(in.gcount()) != f.size()) nn_fail(self, "truncated tokenizer", line);

    if (std::memcmp(f.data(), kMagic, sizeof kMagic) != 0) nn_fail(self, "invalid tokenizer magic", line);
    // Comes before the hash, so an intact file of another version is called unsupported rather
    // than corrupt.
    if (tokdata_get_le(f.data() + 8, 4) != 1 || tokdata_get_le(f.data() + 28, 4) != 0)
        nn_fail(self, "unsupported tokenizer version or flags", line);
    if (tokdata_get_le(f.data() + 32, 8) != tokdata_fnv1a64(f.data(), 32))
        nn_fail(self, "tokenizer checksum mismatch", line);
    const auto bos = static_cast<std::uint32_t>(tokdata_get_le(f.data() + 12, 4));
    const auto eos = static_cast<std::uint32_t>(tokdata_get_le(f.data() + 16, 4));
    const auto pad = static_cast<std::uint32_t>(tokdata_get_le(f.data() + 20, 4));
    // A matching hash only shows that the bytes agree with each other. An id of 10 could be hashed
    // correctly and would still be refused here.
    tokdata_validate_special_ids(self, bos, eos, pad, line);
    // The stored size is only compared, never used: for bos 256, eos 257 and no pad it must be
    // 258. The new handle derives its own size from the ids.
    if (tokdata_get_le(f.data() + 24, 4) != tokdata_vocab_size(bos, eos, pad))
        nn_fail(self, "inconsistent tokenizer vocabulary metadata", line);
    return tokdata_make_tokenizer(bos, eos, pad);
}

}  // namespace ZevoStd
