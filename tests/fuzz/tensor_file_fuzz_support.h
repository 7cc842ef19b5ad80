// Shared by the tensor-file fuzz targets: one scratch folder per process
// that each input is written into, the checks that a load left nothing
// behind, and the comparison of two loaded state dictionaries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

#include "data_fuzz_support.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/gc.h"
#include "vm/objects.h"

namespace tensor_fuzz {

inline const std::string& scratch_dir() {
    // Never destroyed, so the exit handler below can still read it.
    static const std::string* const dir = [] {
        const char* base = std::getenv("TMPDIR");
        auto* path = new std::string(std::string(base && *base ? base : "/tmp") + "/zevo_fuzz_XXXXXX");
        if (::mkdtemp(path->data()) == nullptr) std::abort();
        return path;
    }();
    // Gone when the fuzzer exits normally; a crash keeps it for a look.
    static const bool cleanup = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(*dir, ec);
    }) == 0;
    (void)cleanup;
    return *dir;
}

inline std::string scratch_path(std::string_view name) { return scratch_dir() + "/" + std::string(name); }

inline void write_file(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) std::abort();
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] inline void violated(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

// The scratch folder holds exactly `expected` entries (the files the input
// itself put there): a load or a refused save left no temporary behind.
inline void expect_entries(std::size_t expected) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(scratch_dir())) {
        (void)e;
        ++n;
    }
    if (n != expected) violated("scratch folder holds files nobody asked for");
}

// Empties the scratch folder.
inline void clear_scratch() {
    for (const auto& e : std::filesystem::directory_iterator(scratch_dir())) std::filesystem::remove_all(e.path());
}

// Nothing of a finished load stays charged: every tensor's bytes went back
// when the collector freed it, and no working bytes are held.
inline void expect_no_charge() {
    if (tensor_external_bytes_storage().load() != 0) violated("tensor bytes still charged");
    if (ZevoStd::ag_temporary_bytes_storage() != 0) violated("temporary bytes still held");
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Two state dictionaries hold the same names with tensors of the same
// shape, dtype, stored bits and flag; with optimizer, the same optimizer
// state too.
inline bool same_state(Value a, Value b, bool optimizer) {
    if (!a.is_dict() || !b.is_dict()) return false;
    const auto& x = a.as_dict()->entries;
    const auto& y = b.as_dict()->entries;
    if (x.size() != y.size()) return false;
    for (const auto& entry : x) {
        const auto it = y.find(entry.first);
        if (it == y.end() || !entry.second.is_tensor() || !it->second.is_tensor()) return false;
        const GCTensor* s = entry.second.as_tensor();
        const GCTensor* t = it->second.as_tensor();
        if (s->shape != t->shape || s->host.dtype != t->host.dtype || s->host.count != t->host.count ||
            !same_bits(s->host.bytes, t->host.bytes) || s->requires_grad != t->requires_grad) {
            return false;
        }
        if (optimizer && (!same_bits(s->adam_m, t->adam_m) || !same_bits(s->adam_v, t->adam_v) ||
                          !same_bits(s->velocity, t->velocity) || s->adam_step != t->adam_step ||
                          std::memcmp(&s->beta1_power, &t->beta1_power, sizeof(double)) != 0 ||
                          std::memcmp(&s->beta2_power, &t->beta2_power, sizeof(double)) != 0)) {
            return false;
        }
    }
    return true;
}

// A state-dictionary option dictionary of one flag (requires_grad, optimizer).
inline Value flag_options(const char* name, bool on) {
    GCDict* d = GC::allocate<GCDict>();
    d->entries[name] = Value::boolean(on);
    return Value::object(d);
}

// One weight-file format: its builtins and a file suffix.
struct WeightFormat {
    const char* load;
    const char* save;
    const char* suffix;
};

// The weight-file targets' check of `in_path`: a file that loads saves
// again and reloads to the same tensors, its own save is byte-stable, and
// the other format holds the same tensors; a refused one leaves nothing
// charged. Collects and checks the scratch folder afterwards.
inline void check_weight_file(const std::string& in_path, bool requires_grad, const WeightFormat& own,
                              const WeightFormat& other) {
    {
        Value path = Value::string(in_path);
        GCNativeRoot keep_path(path);
        Value opts = flag_options("requires_grad", requires_grad);
        GCNativeRoot keep_opts(opts);
        bool refused = false;
        Value loaded = fuzz_call(own.load, {path, opts}, &refused);
        GCNativeRoot keep_loaded(loaded);
        expect_entries(1);
        if (refused) {
            if (tensor_external_bytes_storage().load() != 0) violated("a refused file left tensors charged");
        } else {
            const std::string out_path = scratch_path(std::string("out") + own.suffix);
            Value out = Value::string(out_path);
            GCNativeRoot keep_out(out);
            (void)fuzz_call(own.save, {loaded, out}, &refused);
            if (refused) violated("loaded weights do not save");
            Value again = fuzz_call(own.load, {out, opts}, &refused);
            GCNativeRoot keep_again(again);
            if (refused) violated("saved weights do not load");
            if (!same_state(loaded, again, false)) violated("the round trip changed the tensors");
            // The writer's own output is canonical: saving it again gives the same bytes.
            const std::string first = read_file(out_path);
            (void)fuzz_call(own.save, {again, out}, &refused);
            if (refused || read_file(out_path) != first) violated("the save is not stable");
            Value cross = Value::string(scratch_path(std::string("cross") + other.suffix));
            GCNativeRoot keep_cross(cross);
            (void)fuzz_call(other.save, {loaded, cross}, &refused);
            if (refused) violated("loaded weights do not save in the other format");
            Value crossed = fuzz_call(other.load, {cross, opts}, &refused);
            GCNativeRoot keep_crossed(crossed);
            if (refused || !same_state(loaded, crossed, false)) violated("the other format changed the tensors");
            expect_entries(3);
        }
    }
    GC::shutdown();
    expect_no_charge();
    clear_scratch();
}

inline constexpr WeightFormat kSafetensors{"autograd_load_safetensors", "autograd_save_safetensors", ".safetensors"};
inline constexpr WeightFormat kOnnx{"autograd_load_onnx_weights", "autograd_save_onnx_weights", ".onnx"};

}  // namespace tensor_fuzz
