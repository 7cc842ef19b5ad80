/*
 * Parses a checkpoint record by record, either to check and measure it or to build tensors while
 * reading. Both modes run the same loop over the same field order, and a host scan can keep the
 * decoded arrays for checkpoint_build_staged to turn into tensors without a second read. The
 * digest is compared only after the last record, so tensors built during the loop are provisional
 * until the scan returns.
 */
#include "stdlib/autograd/files/checkpoint_scan.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "vm/gc.h"
#include "platform/regular_file_reader.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/files/checkpoint_cuda.h"
#include "stdlib/autograd/files/checkpoint_format.h"
#include "stdlib/autograd/files/checkpoint_guards.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/objects.h"

static_assert(std::endian::native == std::endian::little, "checkpoint fields are read in place");

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_load_checkpoint";
constexpr uint64_t kDeviceLimit = 0x1000000000ull;  // 64 GiB

[[noreturn]] void fail(std::string_view text, int32_t line) { ag_fail(kName, text, line); }

bool low_precision(TensorDType d) { return d == TensorDType::float16 || d == TensorDType::bfloat16; }

// N doubles, each finite.
std::vector<double> read_array(CheckpointReader& r, uint64_t n, int32_t line) {
    std::vector<double> v;
    ag_reserve_filled_soon(v, n);
    v.resize(n);
    r.read(v.data(), n * sizeof(double));
    for (const double x : v)
        if (!std::isfinite(x)) fail("(): non-finite tensor or optimizer value", line);
    return v;
}

// Master weights must be float32 numbers that round to the visible values.
void check_master_weights(const std::vector<double>& master, const TensorBuffer& visible, TensorDType dtype,
                          int32_t line) {
    // The master array must first pass the exact float32 test. Its values are then packed to the
    // visible dtype and compared byte by byte: a master near 1.0001 packs to 1.0 in float16 and
    // matches a stored 1.0. Comparing bytes also tells 0.0 from -0.0.
    const std::vector<float> packed = checkpoint_pack_cuda_f32(kName, master, false, line, true);
    std::vector<double> widened(packed.begin(), packed.end());
    ag_validate_dtype_values(kName, widened, dtype, line);
    TensorBuffer mine;
    mine.assign(widened, dtype);
    if (!visible.host_valid) {
        throw std::logic_error("CUDA tensor host data is stale; use an explicit host observation or to(cpu)");
    }
    if (mine.bytes.size() != visible.bytes.size() ||
        std::memcmp(mine.bytes.data(), visible.bytes.data(), mine.bytes.size()) != 0) {
        fail("(): master weights do not match visible tensor storage", line);
    }
}

}  // namespace

// Narrows to float32 under one of two rules. With exact set, a value must come back unchanged, so
// 0.5 passes and 0.1 fails. Without it rounding is accepted, and only values outside float32's
// range, or negative results where non_negative is set, are refused. A caller may drop the result
// and use the call as a test.
std::vector<float> checkpoint_pack_cuda_f32(std::string_view name, const std::vector<double>& values,
                                            bool non_negative, int32_t line, bool exact) {
    std::vector<float> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double x = values[i];
        const float f = static_cast<float>(x);
        if (exact) {
            if (!std::isfinite(f) || (non_negative && f < 0) || static_cast<double>(f) != x ||
                std::signbit(f) != std::signbit(x)) {
                ag_fail(name, "(): checkpoint f32 state is not stored exactly", line);
            }
        } else if (non_negative) {
            if (!std::isfinite(f) || f < 0) {
                ag_fail(name, "(): optimizer variance is not representable as non-negative CUDA float32", line);
            }
        } else if (!std::isfinite(f)) {
            ag_fail(name, "(): optimizer state is not representable as CUDA float32", line);
        }
        out[i] = f;
    }
    return out;
}

// Given out, the call builds tensors into it; otherwise it only checks and measures. restore
// decides whether optimizer state is kept and counted in the host and device totals, but those
// arrays are read and checked either way, because the digest covers them and the next record
// follows them.
CheckpointScanSummary checkpoint_scan_file(const std::string& path, bool restore, bool cuda, int32_t line,
                                           GCDict* out, std::vector<GCTensor*>* created,
                                           std::vector<CheckpointStagedTensor>* staged) {
    const bool build = out != nullptr;
    // Staging belongs to a host scan alone, so from here a non-null staged implies that neither
    // build nor cuda is set.
    if (build || cuda) staged = nullptr;
    if (staged) staged->clear();

    ZevoRegularFileReader file;
    switch (file.open(path)) {
        case ZevoRegularOpen::ok: break;
        case ZevoRegularOpen::symlink: fail("(): refusing to read a symlink", line);
        case ZevoRegularOpen::not_regular: fail("(): path must be a regular file", line);
        case ZevoRegularOpen::cannot_open: fail("(): cannot open checkpoint", line);
    }
    // A 16-byte header and a 32-byte digest make up the minimum of 48, so a shorter file is
    // refused before its fields are read.
    if (file.size() < kCheckpointMinFile) fail("(): truncated checkpoint", line);
    if (file.size() > kCheckpointFileLimit) fail("(): checkpoint exceeds the file size limit", line);
    CheckpointReader r(file, line);

    char magic[8];
    r.read(magic, sizeof magic);
    if (std::memcmp(magic, CKPT_MAGIC, sizeof magic) != 0) fail("(): invalid checkpoint magic", line);
    const uint16_t version = r.get<uint16_t>();
    if (version < 1 || version > 3) fail("(): unsupported checkpoint version " + std::to_string(version), line);
    if (r.get<uint16_t>() != 0) fail("(): unknown global flags", line);
    const uint32_t count = r.get<uint32_t>();
    if (count < 1 || count > kCheckpointMaxTensors) fail("(): invalid tensor count", line);

    CheckpointScanSummary summary;
    summary.tensor_count = count;
    summary.file_size = file.size();
    summary.modified_ns = file.modified_ns();
    if (staged) staged->reserve(count);
    std::unordered_set<std::string> seen;
    seen.reserve(count);
    const uint64_t max_elements = ag_max_elements();
    const uint64_t limit = ag_max_external_bytes();
    uint64_t payload_total = 0, host_total = 0, device_total = 0;
    std::string name;
    std::vector<uint64_t> dims;

    for (uint32_t rec = 0; rec < count; ++rec) {
        const uint32_t name_len = r.get<uint32_t>();
        if (name_len < 1 || name_len > kCheckpointMaxName) fail("(): invalid tensor name length", line);
        name.resize(name_len);
        r.read(name.data(), name_len);
        checkpoint_validate_name(kName, name, line);
        if (!seen.insert(name).second) fail("(): duplicate tensor name '" + name + "'", line);

        uint8_t head[4];
        r.read(head, sizeof head);
        const uint8_t rank = head[0], requires_grad = head[1], flags = head[2], dtype_byte = head[3];
        if (rank > 8) fail("(): tensor rank exceeds the safety limit", line);
        if (requires_grad > 1) fail("(): invalid requires_grad flag", line);
        // These bools count as 0 or 1 in the size sums below. Versions 1 and 2 allow only flags up
        // to 3, which leaves M and the marker bit clear for them.
        const bool A = flags & kCkptAdam, S = flags & kCkptSgd, M = flags & kCkptMaster;
        if (version == 3) {
            if (flags > 15) fail("(): unknown tensor state flags", line);
            if (dtype_byte > 3) fail("(): invalid tensor dtype", line);
            if (M && !(low_precision(static_cast<TensorDType>(dtype_byte)) && requires_grad)) {
                fail("(): master weights require a trainable float16 or bfloat16 tensor", line);
            }
            // The marker needs at least one of the Adam, SGD and master bits beside it: flags 9
            // pass for a trainable tensor, 8 alone is refused.
            if ((flags & kCkptCudaMarker) && !(requires_grad && (flags & 7))) {
                fail("(): invalid CUDA optimizer state marker", line);
            }
        } else {
            if (flags > 3) fail("(): unknown tensor state flags", line);
            // Version 1 stores no dtype and its byte must be 0, so the cast below gives such
            // tensors the enumerator with value 0.
            if (version == 1 && dtype_byte != 0) fail("(): unknown tensor record flags", line);
            if (version == 2 && dtype_byte > 3) fail("(): invalid tensor dtype", line);
        }
        const TensorDType dtype = static_cast<TensorDType>(dtype_byte);
        const bool L = low_precision(dtype);

        const uint64_t N = r.get<uint64_t>();
        if (N == 0 || N > max_elements) fail("(): invalid tensor element count", line);
        dims.resize(rank);
        uint64_t P = 1;
        for (uint8_t k = 0; k < rank; ++k) {
            const uint64_t d = r.get<uint64_t>();
            // The division test keeps P * d within max_elements without computing it first. A rank
            // of 0 skips the loop and leaves P at 1, so a scalar must declare one element.
            if (d == 0 || d > max_elements || max_elements / d < P) fail("(): invalid tensor shape", line);
            P *= d;
            dims[k] = d;
        }
        if (N != P) fail("(): tensor shape/size mismatch", line);

        uint64_t step = 0;
        double beta1 = 1.0, beta2 = 1.0;
        // These 24 bytes are present only with the Adam bit and sit before the values, while the
        // moments come after them, so they wait in locals until the moments are read.
        if (A) {
            step = r.get<uint64_t>();
            beta1 = r.get<double>();
            beta2 = r.get<double>();
            const auto bad = [](double p) { return !std::isfinite(p) || p < 0 || p > 1; };
            if (step == 0 || bad(beta1) || bad(beta2)) fail("(): invalid Adam optimizer metadata", line);
        }
        // N8 is the size of one f64 array in the file. For a float16 tensor with N = 1000, master
        // weights and Adam, the payload is 1 + 1 + 2 = 4 arrays, or 32000 bytes.
        const uint64_t N8 = checkpoint_checked_mul(N, sizeof(double), line);

        // What the restore will hold, in the order the limits are checked.
        checkpoint_checked_add(payload_total, checkpoint_checked_mul(N8, 1 + M + 2 * A + S, line), limit, kName,
                               line);
        const uint64_t storage = checkpoint_checked_mul(N, tensor_dtype_size(dtype), line);
        // Host memory is the packed storage plus, when restoring, 8 bytes per element of each
        // state array: the same tensor needs 2000 + 3 * 8000 = 26000 bytes.
        uint64_t tensor_host = storage;
        if (restore) checkpoint_checked_add(tensor_host, checkpoint_checked_mul(N8, 2 * A + M + S, line), limit, kName, line);
        checkpoint_checked_add(host_total, tensor_host, limit, kName, line);
        if (cuda) {
            uint64_t vectors = 0;
            // Device state is float32, and low-precision tensors with optimizer state but no
            // master weights need one extra vector for the copies made below. Float16 with Adam
            // and N = 1000 gives 3 vectors: 2000 + 3 * 4000 = 14000 bytes.
            if (restore) vectors = 2 * A + M + S + ((L && !M && (A || S)) ? 1 : 0);
            uint64_t tensor_device = storage;
            checkpoint_checked_add(tensor_device, checkpoint_checked_mul(checkpoint_checked_mul(N, 4, line), vectors, line),
                                   kDeviceLimit, kName, line);
            checkpoint_checked_add(device_total, tensor_device, kDeviceLimit, kName, line);
        }

        GCTensor* t = nullptr;
        std::optional<GCNativeRoot> root;
        if (!build) {
            // k allows for the temporaries of a scan in units of N8. A device restore with Adam
            // holds m, v and one float32 packing, 8 + 8 + 4 = 20 bytes per element, within the 24
            // that k = 3 covers.
            const uint64_t k = M ? 4 : (cuda && restore) ? (A ? 3 : S ? 2 : 1) : 1;
            ag_preflight_bytes(checkpoint_checked_mul(N8, k, line), kName, line);
        } else {
            t = GC::allocate<GCTensor>();
            // The root keeps t reachable until out holds it, and the created entry is made before
            // memory is charged, so a throw from the reservation leaves t on the caller's cleanup
            // list.
            root.emplace(t);
            if (created) created->push_back(t);
            ag_reserve_bytes(t, tensor_host, kName, line);
            t->shape = dims;
            t->op = TensorOp::leaf;
            t->requires_grad = requires_grad != 0;
            t->graph_freed = false;
            t->version = 0;
            t->adam_step = 0;
            t->beta1_power = 1.0;
            t->beta2_power = 1.0;
            out->entries[name] = Value::object(t);
        }

        // A short file must not cost the memory its header declares.
        r.require(checkpoint_checked_mul(N8, 1 + M + 2 * A + S, line));
        std::vector<double> values = read_array(r, N, line);
        ag_validate_dtype_values(kName, values, dtype, line);
        TensorBuffer visible;
        const bool device = build && cuda;
        CheckpointStagedTensor* stage = nullptr;
        if (staged) {
            stage = &staged->emplace_back();
            stage->name = name;
            stage->shape = dims;
            stage->host_bytes = tensor_host;
            stage->dtype = dtype;
            stage->requires_grad = requires_grad != 0;
        }
        if (build) {
            ag_reserve_filled_soon(t->host.bytes, N * tensor_dtype_size(dtype));
            t->host.assign(values, dtype);
            if (device) ag_cuda_upload(t, kName, line);
        } else if (M) {
            // values is freed or moved before the master array arrives, so its packed form is kept
            // for check_master_weights.
            visible.assign(values, dtype);
        }
        // Low-precision state without stored master weights trains against
        // float32 copies of the visible values.
        if (device && restore && L && !M && (A || S)) {
            std::vector<double> widened(N);
            for (uint64_t i = 0; i < N; ++i) widened[i] = t->host[i];
            t->device_master = checkpoint_upload_cuda_f32(kName, widened, false, line);
        }
        if (stage) {
            stage->values = std::move(values);
        } else {
            // Swapping with an empty vector frees the memory now, before the state arrays are
            // read; clear() would keep the capacity.
            std::vector<double>().swap(values);
        }

        if (M) {
            const std::vector<double> master = read_array(r, N, line);
            if (!build) check_master_weights(master, visible, dtype, line);
            if (device && restore) t->device_master = checkpoint_upload_cuda_f32(kName, master, false, line);
        }
        // State goes one of three ways: keep for host tensors or stages, upload for a device
        // build, pack for a device scan. With restore false none applies and the arrays are only
        // checked.
        const bool keep = (build || stage) && restore && !cuda;  // CPU destination
        const bool upload = device && restore;
        if (A) {
            std::vector<double> m = read_array(r, N, line);
            const bool pack = !build && restore && cuda;
            if (!keep && !pack && !upload) std::vector<double>().swap(m);  // checked; not needed with v
            std::vector<double> v;
            ag_reserve_filled_soon(v, N);
            v.resize(N);
            r.read(v.data(), N8);
            for (const double x : v) {
                if (!std::isfinite(x)) fail("(): non-finite tensor or optimizer value", line);
                if (x < 0) fail("(): Adam variance must be non-negative", line);
            }
            if (stage && keep) {
                stage->adam = true;
                stage->adam_m = std::move(m);
                stage->adam_v = std::move(v);
                stage->adam_step = step;
                stage->beta1_power = beta1;
                stage->beta2_power = beta2;
            } else if (keep || upload) {
                if (keep) {
                    t->adam_m = std::move(m);
                    t->adam_v = std::move(v);
                } else {
                    t->device_adam_m = checkpoint_upload_cuda_f32(kName, m, false, line);
                    t->device_adam_v = checkpoint_upload_cuda_f32(kName, v, true, line);
                }
                t->adam_step = step;
                t->beta1_power = beta1;
                t->beta2_power = beta2;
            } else if (pack) {
                // The results are dropped: this is a trial, so state that does not fit float32
                // fails in the scan, before any tensor is created.
                checkpoint_pack_cuda_f32(kName, m, false, line, false);
                checkpoint_pack_cuda_f32(kName, v, true, line, false);
            }
        }
        if (S) {
            std::vector<double> vel = read_array(r, N, line);
            if (stage && keep) {
                stage->sgd = true;
                stage->velocity = std::move(vel);
            } else if (keep) {
                t->velocity = std::move(vel);
            } else if (upload) {
                t->device_velocity = checkpoint_upload_cuda_f32(kName, vel, false, line);
            } else if (!build && restore && cuda) {
                checkpoint_pack_cuda_f32(kName, vel, false, line, false);
            }
        }

        if (device) {
            // The device copy is authoritative: the host copy and every
            // byte charged for it go.
            t->host.clear_and_release();
            t->host.init_device_metadata(N, dtype);
            t->coherence = device_only;
            tensor_external_bytes_storage().fetch_sub(t->charged_bytes);
            // Zeroed with the refund so that a later discard, which subtracts charged_bytes again,
            // takes nothing off twice.
            t->charged_bytes = 0;
        }

        summary.has_master_weights |= M;
        summary.has_cuda_optimizer_marker |= (flags & kCkptCudaMarker) != 0;
        summary.has_float64_for_cuda |= dtype == TensorDType::float64 && cuda;
    }

    uint8_t footer[32];
    if (r.read_raw(footer, sizeof footer) != static_cast<long long>(sizeof footer)) {
        fail("(): truncated checksum footer", line);
    }
    summary.digest = r.finish_digest();
    uint8_t diff = 0;
    for (std::size_t i = 0; i < sizeof footer; ++i) diff |= static_cast<uint8_t>(footer[i] ^ summary.digest[i]);
    if (diff != 0) fail("(): SHA-256 integrity check failed", line);
    uint8_t extra;
    // One byte past the footer tells the cases apart: 1 means trailing data, 0 the expected end,
    // -1 a read error.
    const long long more = r.read_raw(&extra, 1);
    if (more == 1) fail("(): trailing data after checksum", line);
    if (more < 0) fail("(): failed checking checkpoint end", line);
    // The larger total is reported, because the f64 payload can exceed what is kept: 1000 float16
    // values without state take 8000 bytes in the file and 2000 in the tensor.
    summary.host_bytes = std::max(payload_total, host_total);
    summary.device_bytes = device_total;
    return summary;
}

// Turns the stages into tensors from memory alone. Arrays are moved out or freed as it goes, so
// staged is spent afterwards, even when a later tensor fails. Each tensor is entered in created
// before its bytes are charged, as in the build pass.
void checkpoint_build_staged(std::vector<CheckpointStagedTensor>& staged, GCDict* out,
                             std::vector<GCTensor*>& created, int32_t line) {
    for (CheckpointStagedTensor& s : staged) {
        GCTensor* t = GC::allocate<GCTensor>();
        GCNativeRoot root(t);
        created.push_back(t);
        ag_reserve_bytes(t, s.host_bytes, kName, line);
        t->shape = std::move(s.shape);
        t->op = TensorOp::leaf;
        t->requires_grad = s.requires_grad;
        t->graph_freed = false;
        t->version = 0;
        t->adam_step = 0;
        t->beta1_power = 1.0;
        t->beta2_power = 1.0;
        out->entries[s.name] = Value::object(t);
        ag_reserve_filled_soon(t->host.bytes, s.values.size() * tensor_dtype_size(s.dtype));
        t->host.assign(s.values, s.dtype);
        // Freed per tensor, so the f64 values and their packed copy overlap for one tensor at a
        // time.
        std::vector<double>().swap(s.values);
        if (s.adam) {
            t->adam_m = std::move(s.adam_m);
            t->adam_v = std::move(s.adam_v);
            t->adam_step = s.adam_step;
            t->beta1_power = s.beta1_power;
            t->beta2_power = s.beta2_power;
        }
        if (s.sgd) t->velocity = std::move(s.velocity);
    }
}

}  // namespace ZevoStd
