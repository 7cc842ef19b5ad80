// ZEVOGRAD rank files: the size rule, the buffered writer and reader, the
// exclusive publish of this rank's file and the checked read of any rank's.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/path_text.h"
#include "platform/regular_file_reader.h"
#include "platform/rendezvous_files.h"
#include "stdlib/autograd/files/checkpoint_guards.h"
#include "stdlib/autograd/distributed_gradients.h"
#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"

// Shapes and gradients are written straight from memory, and the reader takes the average flag and
// the zero byte after it as one 16-bit value, so both sides depend on this order.
static_assert(std::endian::native == std::endian::little, "rank files are written in native byte order");

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_all_reduce_gradients";
constexpr std::size_t kBuffer = 1u << 20;  // a multiple of the digest's 64-byte block
constexpr uint64_t kMax = DIST_GRAD_MAX_BYTES;

[[noreturn]] void fail(std::string_view text, int32_t line) { ag_fail(kName, text, line); }

// Removes a path (a file or an empty directory) unless disarmed.
struct DistributedPathGuard {
    std::string path;
    bool directory = false;
    bool armed = false;
    // Runs on every way out of the scope. The error code overload keeps a failed removal from
    // throwing out of the destructor, and a directory that is not empty stays.
    ~DistributedPathGuard() {
        if (!armed) return;
        std::error_code ec;
        std::filesystem::remove(fs_path_from_utf8(path), ec);
    }
};

// Values go through a stack block so each one can be checked as it passes.
constexpr std::size_t kValueBlock = 2048;

}  // namespace

// ---- writer -------------------------------------------------------------

namespace {

// Turns write_all's zero for success into the true that the sink contract expects. The void
// pointer must be the ZevoSharedNewFile given to the writer's constructor.
bool write_rank_file(void* file, const uint8_t* data, std::size_t n) {
    return static_cast<ZevoSharedNewFile*>(file)->write_all(data, n) == 0;
}

}  // namespace

// Keeps a pointer to the file, which must therefore outlive the writer and stay open until finish
// has flushed.
DistributedGradientWriter::DistributedGradientWriter(ZevoSharedNewFile& file, int32_t line)
    : body_(write_rank_file, &file, kBuffer), line_(line) {}

void DistributedGradientWriter::write(const void* data, uint64_t n) {
    // Tests written_ + n against kMax without forming the sum, which could wrap. The first half
    // keeps kMax - n from going below zero.
    if (n > kMax || kMax - n < written_) fail("(): gradient file is too large", line_);
    if (!body_.write(data, n)) fail("(): failed writing rank file", line_);
    // Counts bytes accepted, including those still in the buffer, so the total is on disk only
    // after finish.
    written_ += n;
}

void DistributedGradientWriter::finish() {
    // Taken before the footer is written, so the digest covers the header, the records and the
    // values but not itself.
    const Sha256Digest digest = body_.finish_digest();
    if (written_ > kMax - digest.size()) fail("(): gradient file is too large", line_);
    if (!body_.write_raw(digest.data(), digest.size())) fail("(): failed finalizing rank file", line_);
    written_ += digest.size();
    // The last partial buffer is still in memory here, and nothing else would write it out.
    if (!body_.flush()) fail("(): failed finalizing rank file", line_);
}

// ---- reader -------------------------------------------------------------

DistributedGradientReader::DistributedGradientReader(ZevoRegularFileReader& in, int32_t line)
    : body_(in, kBuffer), line_(line) {}

void DistributedGradientReader::read(void* dest, uint64_t n) {
    // The same wrap-free bound as in the writer, applied before dest is touched.
    if (n > kMax || kMax - n < consumed_) fail("(): gradient file is too large", line_);
    if (!body_.read(dest, n)) fail("(): truncated rank file", line_);
    consumed_ += n;
}

// Call it only after the last body byte has been read, because the next 32 bytes in the stream are
// taken as the stored digest.
void DistributedGradientReader::verify_footer() {
    uint8_t stored[32];
    if (body_.read_raw(stored, sizeof stored) != static_cast<long long>(sizeof stored)) {
        fail("(): truncated rank checksum", line_);
    }
    const Sha256Digest digest = body_.finish_digest();
    uint8_t diff = 0;
    // Differences are gathered over all 32 bytes and judged once, so diff is zero only if every
    // byte matches.
    for (std::size_t i = 0; i < sizeof stored; ++i) diff |= static_cast<uint8_t>(digest[i] ^ stored[i]);
    if (diff != 0) fail("(): rank checksum mismatch", line_);
    uint8_t extra = 0;
    // Asks for one byte past the footer; getting it means the file goes on after its checksum.
    if (body_.read_raw(&extra, 1) > 0) fail("(): trailing rank file data", line_);
}

// ---- paths and sizes ----------------------------------------------------

std::string distributed_rank_path(const std::string& step_directory, uint64_t rank) {
    return step_directory + "/rank-" + std::to_string(rank) + ".zgrad";
}

// The exact length of a rank file: header, run_id, 16 bytes plus 8 per dimension for each
// parameter, 8 per element, and the 32-byte digest. A run_id of 5 characters and one parameter of
// shape [2, 3] give the header plus 5 + 32 + 48 + 32 = 117 bytes. The writer compares its byte
// count with this and the reader the file size, so a change of layout must be made here too.
uint64_t distributed_expected_file_size(const DistributedGradientOptions& options,
                                        const std::vector<DistributedGradientParameter>& parameters,
                                        uint64_t total, int32_t line) {
    const uint64_t L = options.run_id.size();
    if (L > kMax - kDistGradHeaderBytes) fail("(): gradient file is too large", line);
    uint64_t size = kDistGradHeaderBytes + L;
    for (const DistributedGradientParameter& p : parameters) {
        if (size > kMax - 16) fail("(): gradient file is too large", line);
        const uint64_t ndim = p.tensor->shape.size();
        // Bounds ndim first so that 8 * ndim cannot wrap.
        if (ndim > kMax / 8) fail("(): gradient file is too large", line);
        const uint64_t s = 8 * ndim;
        if (kMax - s < size + 16) fail("(): gradient file is too large", line);
        size += 16 + s;
    }
    // Zero elements add nothing and must be skipped, since the next check divides by total.
    if (total > 0) {
        if (kMax / total < 8 || kMax - 8 * total < size) fail("(): gradient file is too large", line);
        size += 8 * total;
    }
    if (size > kMax - 32) fail("(): gradient file is too large", line);
    return size + 32;
}

// ---- publishing ---------------------------------------------------------

uint64_t distributed_publish_rank(const DistributedGradientOptions& options,
                                  const std::vector<DistributedGradientParameter>& parameters, uint64_t total,
                                  const std::string& step_directory, int32_t line) {
    namespace fs = std::filesystem;
    {
        const fs::path dir = fs_path_from_utf8(step_directory);
        std::error_code ec;
        // A directory that already exists is no error, so ranks sharing the step directory can
        // arrive in any order.
        fs::create_directories(dir, ec);
        if (ec) fail("(): cannot create rendezvous directory", line);
        const fs::file_status st = fs::status(dir, ec);
        if (ec || !fs::is_directory(st)) fail("(): cannot create rendezvous directory", line);
    }
    const std::string r = std::to_string(options.rank);

    // Starts disarmed: if the claim fails, the directory belongs to another attempt and must not
    // be removed.
    DistributedPathGuard lock{step_directory + "/rank-" + r + ".lock", true, false};
    if (zevo_claim_directory(lock.path) != 0) {
        fail("(): run_id/step/rank was already used; use a unique run_id", line);
    }
    lock.armed = true;

    const std::string target = distributed_rank_path(step_directory, options.rank);
    ZevoEntryKind kind = ZevoEntryKind::missing;
    // A failed lookup counts as occupied, so publishing goes on only when the name is known to be
    // free.
    if (zevo_entry_kind(target, true, kind) != 0 || kind != ZevoEntryKind::missing) {
        fail("(): rank file already exists", line);
    }

    // Declared after the lock, so on failure the temporary file is removed first and the claim is
    // released last. It sits beside the target, so the rename stays within one directory.
    DistributedPathGuard temp{step_directory + "/.rank-" + r + ".tmp-" + checkpoint_random_suffix(), false, false};
    // Worked out before the file is created, so an oversized set of gradients is refused without
    // writing anything.
    const uint64_t expected = distributed_expected_file_size(options, parameters, total, line);

    // Declared after the guards, so it is closed before they remove anything.
    ZevoSharedNewFile file;
    // Exclusive: whatever already sits under the name is neither written
    // through nor removed.
    if (file.create(temp.path) != 0) fail("(): cannot create rank file", line);
    temp.armed = true;

    DistributedGradientWriter w(file, line);
    // From here on the order and width of the fields must match distributed_read_rank, which reads
    // them back one by one.
    w.write(DIST_GRAD_MAGIC, sizeof DIST_GRAD_MAGIC);
    w.put<uint16_t>(kDistGradVersion);
    w.put<uint8_t>(options.average ? 1 : 0);
    w.put<uint8_t>(0);
    w.put<uint32_t>(static_cast<uint32_t>(options.world_size));
    w.put<uint32_t>(static_cast<uint32_t>(options.rank));
    w.put<uint64_t>(options.step);
    w.put<uint32_t>(static_cast<uint32_t>(parameters.size()));
    w.put<uint32_t>(static_cast<uint32_t>(options.run_id.size()));
    w.put<uint64_t>(total);
    w.write(options.run_id.data(), options.run_id.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const GCTensor* t = parameters[i].tensor;
        w.put<uint32_t>(static_cast<uint32_t>(i));
        w.put<uint8_t>(parameters[i].dtype);
        w.put<uint8_t>(static_cast<uint8_t>(t->shape.size()));
        // Fills the record's fixed part up to 4 + 1 + 1 + 2 + 8 = 16 bytes, the figure used in the
        // size rule. The reader insists on zero.
        w.put<uint16_t>(0);
        w.put<uint64_t>(t->grad.size());
        w.write(t->shape.data(), t->shape.size() * sizeof(uint64_t));
    }
    // Values follow all the records, in the same parameter order, as doubles whatever dtype says.
    // total must equal the sum of the grad sizes, or the size comparison below fails.
    for (const DistributedGradientParameter& p : parameters) {
        w.write(p.tensor->grad.data(), p.tensor->grad.size() * sizeof(double));
    }
    w.finish();
    // Flushed, synced, closed and measured before the rename, so the final name appears only once
    // the contents are complete.
    if (file.sync() != 0) fail("(): failed finalizing rank file", line);
    if (file.close() != 0) fail("(): failed closing rank file", line);
    if (w.written() != expected) fail("(): internal rank file size mismatch", line);
    if (const int err = zevo_rename_entry(temp.path, target)) {
        fail(std::string("(): cannot atomically publish rank file: ") + std::strerror(err), line);
    }
    // The temporary name is gone after the rename. The lock directory is left in place on purpose
    // of the claim: a second publish of this rank in the same step directory is refused.
    temp.armed = false;
    lock.armed = false;
    return w.written();
}

// ---- reading ------------------------------------------------------------

void distributed_read_rank(const std::string& path, const DistributedGradientOptions& options,
                           const std::vector<DistributedGradientParameter>& parameters, uint64_t total,
                           uint64_t expected_rank, std::vector<std::vector<double>>* accumulators, int32_t line) {
    ZevoEntryKind kind = ZevoEntryKind::missing;
    unsigned long long size = 0;
    if (zevo_entry_kind(path, false, kind, &size) != 0 || kind != ZevoEntryKind::regular) {
        fail("(): rank path must be a regular non-symlink file", line);
    }
    // Derived from this process's own options and parameters, so a file of another length is
    // turned away before it is opened.
    const uint64_t expected = distributed_expected_file_size(options, parameters, total, line);
    if (size != expected) fail("(): rank file size mismatch", line);

    ZevoRegularFileReader file;
    switch (file.open(path)) {
    case ZevoRegularOpen::ok:
        break;
    case ZevoRegularOpen::cannot_open:
        fail("(): cannot open rank file", line);
    default:
        // Swapped for something else since the look above.
        fail("(): rank path must be a regular non-symlink file", line);
    }
    // The earlier size belonged to the path; this one belongs to the file actually opened, which
    // may have changed in between.
    if (file.size() != expected) fail("(): rank file size mismatch", line);

    DistributedGradientReader r(file, line);
    char magic[sizeof DIST_GRAD_MAGIC];
    r.read(magic, sizeof magic);
    if (std::memcmp(magic, DIST_GRAD_MAGIC, sizeof magic) != 0) fail("(): invalid rank file magic", line);
    if (r.get<uint16_t>() != kDistGradVersion) fail("(): unsupported rank file version", line);
    // Covers two bytes, the flag and the zero after it, so a nonzero second byte also fails.
    if (r.get<uint16_t>() != (options.average ? 1 : 0)) fail("(): rank average mode mismatch", line);

    const uint32_t world_size = r.get<uint32_t>();
    const uint32_t rank = r.get<uint32_t>();
    const uint64_t step = r.get<uint64_t>();
    const uint32_t count = r.get<uint32_t>();
    const uint32_t run_id_length = r.get<uint32_t>();
    const uint64_t elements = r.get<uint64_t>();
    // Past this point count and run_id_length equal the caller's own values, so the string below
    // is never sized by an unchecked number from the file.
    if (world_size != options.world_size || rank != expected_rank || step != options.step ||
        count != parameters.size() || run_id_length != options.run_id.size() || elements != total) {
        fail("(): incompatible rank header", line);
    }
    std::string run_id(run_id_length, '\0');
    r.read(run_id.data(), run_id.size());
    if (run_id != options.run_id) fail("(): rank run_id mismatch", line);

    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const GCTensor* t = parameters[i].tensor;
        const uint32_t index = r.get<uint32_t>();
        const uint8_t dtype = r.get<uint8_t>();
        const uint8_t ndim = r.get<uint8_t>();
        const uint16_t reserved = r.get<uint16_t>();
        const uint64_t n = r.get<uint64_t>();
        // ndim is matched to the shape here, which keeps t->shape[d] in range in the loop below.
        if (index != i || dtype != parameters[i].dtype || ndim != t->shape.size() || reserved != 0 ||
            n != t->grad.size()) {
            fail("(): parameter order/dtype/shape mismatch", line);
        }
        for (uint8_t d = 0; d < ndim; ++d) {
            if (r.get<uint64_t>() != t->shape[d]) fail("(): parameter shape mismatch", line);
        }
    }

    const double w = static_cast<double>(options.world_size);
    double block[kValueBlock];
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::size_t n = parameters[i].tensor->grad.size();
        // Without accumulators the pass makes the same file checks and adds nothing. With them,
        // each entry must already hold as many elements as its parameter's grad.
        double* acc = accumulators != nullptr ? (*accumulators)[i].data() : nullptr;
        for (std::size_t j = 0; j < n;) {
            // 5000 values arrive as blocks of 2048, 2048 and 904.
            const std::size_t m = std::min(n - j, kValueBlock);
            r.read(block, m * sizeof(double));
            for (std::size_t k = 0; k < m; ++k) {
                double g = block[k];
                if (!std::isfinite(g)) fail("(): rank gradient is not finite", line);
                if (acc == nullptr) continue;
                // Each term is divided before it is added, never the sum.
                if (options.average) g = g / w;
                // With averaging over two ranks, 1e308 from each gives 5e307 + 5e307 = 1e308,
                // whereas summing first would overflow to infinity.
                const double s = g + acc[j + k];
                // Finite terms can still overflow when added, so the sum needs its own check
                // before it is stored.
                if (!std::isfinite(s)) fail("(): reduced gradient is not finite", line);
                acc[j + k] = s;
            }
            j += m;
        }
    }
    // The checksum is known only now, after the accumulators have been changed, so their contents
    // are not usable if this or an earlier check fails.
    r.verify_footer();
}

}  // namespace ZevoStd
