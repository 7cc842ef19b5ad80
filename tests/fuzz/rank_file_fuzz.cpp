// libFuzzer target: the ZEVOGRAD gradient rank file reader
// (distributed_read_rank). The rest of the input after the first byte is
// the rank file; the expected run, step, world and parameters are read
// leniently from its own header, so a consistent file gets past the header
// checks. Bits of the first byte: 0 pads or cuts the file to its expected
// size, 1 rewrites the SHA-256 footer, 2 and 3 expect another average mode
// or world size, 4 expects one parameter less. The checking pass and the
// adding pass agree; a file that reads publishes again from what it gave
// and reads back to the same sums.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "stdlib/autograd/distributed_gradients.h"
#include "tensor_file_fuzz_support.h"
#include "vm/gc.h"
#include "vm/jit_throw.h"

using namespace tensor_fuzz;
using namespace ZevoStd;

namespace {

constexpr std::size_t kMaxParameters = 16;
constexpr std::uint64_t kMaxElements = 4096;

template <class T>
T get(const std::string& s, std::size_t at) {
    T v{};
    if (at + sizeof v <= s.size()) std::memcpy(&v, s.data() + at, sizeof v);
    return v;
}

struct Expectation {
    DistributedGradientOptions options;
    std::vector<DistributedGradientParameter> parameters;
    std::uint64_t total = 0;
    std::uint64_t rank = 0;
    std::vector<std::unique_ptr<GCNativeRoot>> roots;
};

Expectation expect_from(const std::string& file, std::uint8_t mode) {
    Expectation e;
    e.options.run_id = "r";
    e.options.average = get<std::uint8_t>(file, 10) != 0;
    e.options.world_size = std::max<std::uint32_t>(1, get<std::uint32_t>(file, 12));
    e.rank = get<std::uint32_t>(file, 16);
    e.options.rank = e.rank;
    e.options.step = get<std::uint64_t>(file, 20);
    const std::uint32_t count = get<std::uint32_t>(file, 28);
    const std::uint32_t run_id_length = get<std::uint32_t>(file, 32);
    std::size_t at = kDistGradHeaderBytes;
    if (run_id_length <= 256 && at + run_id_length <= file.size()) {
        e.options.run_id = file.substr(at, run_id_length);
        at += run_id_length;
    }
    for (std::uint32_t i = 0; i < count && i < kMaxParameters && at + 16 <= file.size(); ++i) {
        const std::uint8_t dtype = get<std::uint8_t>(file, at + 4);
        const std::uint8_t ndim = get<std::uint8_t>(file, at + 5);
        const std::uint64_t n = get<std::uint64_t>(file, at + 8);
        if (ndim > 8 || n > kMaxElements || e.total + n > kMaxElements) break;
        at += 16;
        GCTensor* t = GC::allocate<GCTensor>();
        e.roots.push_back(std::make_unique<GCNativeRoot>(t));
        for (std::uint8_t d = 0; d < ndim; ++d, at += 8) t->shape.push_back(get<std::uint64_t>(file, at));
        t->grad.assign(n, 0.0);
        e.parameters.push_back({t, dtype, e.total});
        e.total += n;
    }
    if (mode & 4) e.options.average = !e.options.average;
    if (mode & 8) e.options.world_size += 1;
    if ((mode & 16) && !e.parameters.empty()) {
        e.total -= e.parameters.back().tensor->grad.size();
        e.parameters.pop_back();
    }
    return e;
}

// Reads the file, with or without sums; false when it was refused.
bool read(const std::string& path, const Expectation& e, std::vector<std::vector<double>>* sums) {
    try {
        distributed_read_rank(path, e.options, e.parameters, e.total, e.rank, sums, 1);
        return true;
    } catch (const JitThrow&) {
        return false;
    }
}

std::vector<std::vector<double>> fresh_sums(const Expectation& e) {
    std::vector<std::vector<double>> sums;
    for (const DistributedGradientParameter& p : e.parameters) sums.emplace_back(p.tensor->grad.size(), 0.0);
    return sums;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    Expectation e = expect_from(file, mode);
    if (mode & 1) {
        try {
            file.resize(distributed_expected_file_size(e.options, e.parameters, e.total, 1), '\0');
        } catch (const JitThrow&) {
        }
    }
    if ((mode & 2) && file.size() >= 32) {
        const Sha256Digest d = sha256_digest(std::string_view(file).substr(0, file.size() - 32));
        file.replace(file.size() - 32, 32, reinterpret_cast<const char*>(d.data()), d.size());
    }
    const std::string path = scratch_path("rank-0.zgrad");
    write_file(path, file.data(), file.size());

    const bool checked = read(path, e, nullptr);
    std::vector<std::vector<double>> sums = fresh_sums(e);
    if (read(path, e, &sums) != checked) violated("the checking and adding passes disagree");
    if (checked && (!e.options.average || e.options.world_size == 1)) {
        // Each sum is 0 + the stored value: publishing it reads back the same.
        for (std::size_t i = 0; i < e.parameters.size(); ++i) e.parameters[i].tensor->grad = sums[i];
        const std::string step = scratch_path("step");
        try {
            distributed_publish_rank(e.options, e.parameters, e.total, step, 1);
        } catch (const JitThrow&) {
            violated("a rank file that reads does not publish again");
        }
        std::vector<std::vector<double>> again = fresh_sums(e);
        if (!read(distributed_rank_path(step, e.rank), e, &again)) violated("a published rank file does not read");
        for (std::size_t i = 0; i < sums.size(); ++i)
            if (!same_bits(sums[i], again[i])) violated("rank file round trip changed the gradients");
    }
    e.roots.clear();
    GC::shutdown();
    clear_scratch();
    return 0;
}
