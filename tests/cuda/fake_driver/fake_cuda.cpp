// A stand-in for the NVIDIA driver library, written from the driver's public
// C interface, so the engine's real loading path (dlopen of libcuda.so.1)
// can be exercised on machines without a GPU. It keeps "device" memory in
// host buffers behind non-canonical addresses (a host dereference faults at
// once), checks every copy against the buffers, parses the module with the
// PTX interpreter, decodes each launch against the kernel's parameter list,
// logs it and runs it through the interpreter on those buffers. A global
// access outside every buffer poisons the context as a device fault does;
// anything the interpreter refuses fails the context as a launch failure,
// with its text kept for zfake_last_launch_failure.
//
// Configuration, read at cuInit:
//   ZFAKE_CUDA_DEVICE_COUNT      devices (default 1; 0 answers cuInit with 100)
//   ZFAKE_CUDA_CAPABILITY        "major.minor" (default "8.6")
//   ZFAKE_CUDA_TOTAL_MEMORY      bytes (default 8 GiB)
//   ZFAKE_CUDA_FAIL_ALLOCATION   n: the n-th cuMemAlloc_v2 answers 2
//   ZFAKE_CUDA_FAIL_SYNCHRONIZE  "1": cuCtxSynchronize answers 999
//   ZFAKE_CUDA_HIDE_KERNEL       an entry name cuModuleGetFunction won't find
//   ZFAKE_CUDA_LAUNCH_LOG        "1": every accepted launch writes one line
//                                "launch <kernel> grid=X,Y,Z block=X,Y,Z" to
//                                standard error, so script tests can pin them
// Build variants: ZFAKE_NO_ERROR_NAMES leaves out cuGetErrorName and
// cuGetErrorString; ZFAKE_WITHOUT_DTOD leaves out cuMemcpyDtoD_v2.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ptx_interp.h"

// C linkage keeps the names unmangled so dlsym can find them, and default visibility exports them
// even in a build that hides symbols.
#define ZFAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum : int {
    kSuccess = 0,
    kInvalidValue = 1,
    kOutOfMemory = 2,
    kNotInitialized = 3,
    kNoDevice = 100,
    kInvalidDevice = 101,
    kInvalidImage = 200,
    kInvalidContext = 201,
    kInvalidHandle = 400,
    kNotFound = 500,
    kIllegalAddress = 700,
    kLaunchFailed = 719,
    kUnknown = 999,
};

// Launch shapes the module's kernels are written for.
enum class Shape { item, warp, tile, any };

// The address of a Kernel is the function handle that cuModuleGetFunction gives out, so a handle
// lasts as long as its module.
struct Kernel {
    std::string name;
    std::vector<unsigned> param_sizes;  // bytes, in declaration order
    Shape shape = Shape::item;
    // Points into the owning Module's program; it must not be used after that program is gone.
    const ZevoPtx::Kernel* code = nullptr;
};

struct Module {
    std::unique_ptr<ZevoPtx::Module> program;
    // Held by pointer so that a kernel's address, already in use as a handle, does not move when
    // the vector grows.
    std::vector<std::unique_ptr<Kernel>> kernels;
};

// Holds copies of the name and arguments and no pointer to the kernel, so the log can still be
// read after the module is unloaded.
struct Launch {
    std::string name;
    unsigned grid[3];
    unsigned block[3];
    unsigned shared_bytes;
    std::vector<unsigned long long> args;
};

// The one state of the whole process. Exported calls that touch it take the mutex first, and the
// helpers that receive a State& expect it to be held already; the mutex is not recursive, so they
// must not lock it again.
struct State {
    std::mutex mutex;
    bool initialized = false;
    int device_count = 1;
    int major = 8;
    int minor = 6;
    unsigned long long total_memory = 8ull << 30;
    // Counted from 1. The default 0 never matches, because allocations_made is raised before the
    // comparison.
    long fail_allocation_at = 0;
    long allocations_made = 0;
    bool fail_synchronize = false;
    std::string hidden_kernel;
    bool log_launches = false;
    // The failure left by a launch. Nothing here resets it, not even a new context or another
    // cuInit, so device_ready repeats it for the rest of the process.
    int sticky = kSuccess;
    std::set<void*> contexts;
    // Shared by all threads, so a context set on one thread is current on the others too.
    void* current = nullptr;
    std::set<Module*> modules;
    // Base address -> bytes. Bases are non-canonical x86-64 addresses.
    std::map<unsigned long long, std::vector<unsigned char>> memory;
    // Sum of the requested sizes, without the address gaps; cuMemAlloc_v2 holds it against
    // total_memory.
    unsigned long long live_bytes = 0;
    // Moves forward only, so the address of a freed buffer is not handed out again and a stale use
    // finds no buffer.
    unsigned long long next_address = 0xdead000000000000ull;
    std::vector<Launch> launches;
    std::string launch_failure;  // the interpreter's text for the last failed launch
};

// Never destroyed: the engine may free buffers from its own exit hook,
// after this library's static destructors would have run.
State& state() {
    static State* s = new State();
    return *s;
}

long env_number(const char* name, long fallback) {
    const char* text = std::getenv(name);
    // Unset and empty both give the fallback, but text without leading digits is parsed as 0.
    if (!text || !*text) return fallback;
    return std::strtol(text, nullptr, 10);
}

// The block shape comes from the kernel's name alone. A name not matched here counts as item, so a
// new kernel launched with another block needs an entry, or shape_fits turns its launches away.
Shape shape_of(const std::string& name) {
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (name.rfind("zevo_matmul", 0) == 0) return Shape::tile;
    static const char* const warp[] = {
        "zevo_causal_attention_warp_f32", "zevo_causal_attention_warp_fast_f32",
        "zevo_causal_attention_fused_query_backward_f32", "zevo_causal_attention_fused_key_value_backward_f32",
        "zevo_causal_attention_probabilities_f32"};
    for (const char* w : warp) {
        if (name == w) return Shape::warp;
    }
    if (name == "zevo_sum_f32" || name == "zevo_cross_entropy_ids_loss_f32") return Shape::any;
    return Shape::item;
}

// The allocation holding [address, address + bytes), or null.
std::vector<unsigned char>* find_range(State& s, unsigned long long address, size_t bytes, size_t& offset) {
    // upper_bound gives the first base above the address, so the entry before it is the one buffer
    // that could hold it.
    auto it = s.memory.upper_bound(address);
    if (it == s.memory.begin()) return nullptr;
    --it;
    const unsigned long long start = address - it->first;
    // Comparing the room left avoids adding start and bytes, which could wrap. In a 100-byte
    // buffer, 8 bytes at offset 96 are refused because 100 - 96 = 4. Zero bytes at the very end
    // are accepted.
    if (start > it->second.size() || it->second.size() - start < bytes) return nullptr;
    offset = static_cast<size_t>(start);
    return &it->second;
}

// Checks shared by every call that touches the device.
int device_ready(State& s) {
    // The order decides which answer wins: a call before cuInit reports that first, and a failed
    // launch hides a missing context.
    if (!s.initialized) return kNotInitialized;
    if (s.sticky != kSuccess) return s.sticky;
    if (!s.current) return kInvalidContext;
    return kSuccess;
}

// The module through the interpreter, which refuses what it cannot run.
bool parse_module(const char* text, Module& module) {
    std::string error;
    module.program = ZevoPtx::Module::parse(text, error);
    // The parser's message is dropped here; the caller just learns that the image was refused.
    if (!module.program) return false;
    for (size_t i = 0; i < module.program->kernel_count(); ++i) {
        const ZevoPtx::Kernel& code = module.program->kernel_at(i);
        auto kernel = std::make_unique<Kernel>();
        kernel->name = ZevoPtx::Module::name_of(code);
        kernel->param_sizes = ZevoPtx::Module::parameter_sizes(code);
        kernel->shape = shape_of(kernel->name);
        kernel->code = &code;
        module.kernels.push_back(std::move(kernel));
    }
    return true;
}

// Kernels see the fake's buffers as global memory.
class FakeGlobalMemory : public ZevoPtx::GlobalMemory {
public:
    explicit FakeGlobalMemory(State& s) : s_(s) {}
    // Runs while cuLaunchKernel holds the state's mutex, so it must not take it. The range has to
    // lie within a single buffer; otherwise the answer is null.
    unsigned char* find(uint64_t address, size_t bytes) override {
        size_t offset = 0;
        std::vector<unsigned char>* buffer = find_range(s_, address, bytes, offset);
        return buffer ? buffer->data() + offset : nullptr;
    }

private:
    State& s_;
};

// The match is exact, so an item kernel launched with a block of 128 is refused although the block
// is smaller. Shape::any leaves just the general limits that cuLaunchKernel checks beforehand.
bool shape_fits(Shape shape, unsigned bx, unsigned by, unsigned bz) {
    switch (shape) {
        case Shape::item: return bx == 256 && by == 1 && bz == 1;
        case Shape::warp: return bx == 128 && by == 1 && bz == 1;
        case Shape::tile: return bx == 16 && by == 16 && bz == 1;
        case Shape::any: return true;
    }
    return false;
}

}  // namespace

ZFAKE_EXPORT int cuInit(unsigned int flags) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (flags != 0) return kInvalidValue;
    // A repeated cuInit reads the settings again but keeps the buffers, the launch log, the
    // allocation count and any sticky failure.
    s.device_count = static_cast<int>(env_number("ZFAKE_CUDA_DEVICE_COUNT", 1));
    // Returns before initialized is set, so after a first cuInit that finds no device the later
    // calls answer kNotInitialized.
    if (s.device_count < 1) return kNoDevice;
    if (const char* cap = std::getenv("ZFAKE_CUDA_CAPABILITY")) {
        char* dot = nullptr;
        // strtol leaves dot at the first character it did not read: "8.6" gives major 8, then
        // minor 6 from after the dot, while "9" gives 9 and 0.
        s.major = static_cast<int>(std::strtol(cap, &dot, 10));
        s.minor = (dot && *dot == '.') ? static_cast<int>(std::strtol(dot + 1, nullptr, 10)) : 0;
    }
    s.total_memory = static_cast<unsigned long long>(env_number("ZFAKE_CUDA_TOTAL_MEMORY", 8l << 30));
    s.fail_allocation_at = env_number("ZFAKE_CUDA_FAIL_ALLOCATION", 0);
    s.fail_synchronize = env_number("ZFAKE_CUDA_FAIL_SYNCHRONIZE", 0) == 1;
    s.log_launches = env_number("ZFAKE_CUDA_LAUNCH_LOG", 0) == 1;
    const char* hidden = std::getenv("ZFAKE_CUDA_HIDE_KERNEL");
    s.hidden_kernel = hidden ? hidden : "";
    s.initialized = true;
    return kSuccess;
}

ZFAKE_EXPORT int cuDeviceGetCount(int* count) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return kNotInitialized;
    if (!count) return kInvalidValue;
    *count = s.device_count;
    return kSuccess;
}

ZFAKE_EXPORT int cuDeviceGet(int* device, int ordinal) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return kNotInitialized;
    if (!device) return kInvalidValue;
    if (ordinal < 0 || ordinal >= s.device_count) return kInvalidDevice;
    *device = ordinal;
    return kSuccess;
}

ZFAKE_EXPORT int cuDeviceGetName(char* name, int length, int device) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return kNotInitialized;
    if (device < 0 || device >= s.device_count) return kInvalidDevice;
    if (!name || length <= 0) return kInvalidValue;
    const std::string text = "Zevo Fake GPU " + std::to_string(device);
    // One byte is kept for the terminator: a length of 5 yields "Zevo", and a length of 1 yields
    // an empty string.
    const size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
    std::memcpy(name, text.data(), n);
    name[n] = '\0';
    return kSuccess;
}

ZFAKE_EXPORT int cuDeviceComputeCapability(int* major, int* minor, int device) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return kNotInitialized;
    if (device < 0 || device >= s.device_count) return kInvalidDevice;
    if (!major || !minor) return kInvalidValue;
    *major = s.major;
    *minor = s.minor;
    return kSuccess;
}

ZFAKE_EXPORT int cuDeviceTotalMem_v2(size_t* bytes, int device) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return kNotInitialized;
    if (device < 0 || device >= s.device_count) return kInvalidDevice;
    if (!bytes) return kInvalidValue;
    *bytes = s.total_memory;
    return kSuccess;
}

ZFAKE_EXPORT int cuCtxCreate_v2(void** context, unsigned int flags, int device) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return kNotInitialized;
    if (device < 0 || device >= s.device_count) return kInvalidDevice;
    if (!context || flags != 0) return kInvalidValue;
    // The heap address serves as a unique handle; the ordinal stored in it is not read back.
    void* made = new int(device);
    s.contexts.insert(made);
    // Creating a context also makes it current, so no cuCtxSetCurrent is needed before the first
    // device call.
    s.current = made;
    *context = made;
    return kSuccess;
}

ZFAKE_EXPORT int cuCtxDestroy_v2(void* context) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Erasing first proves the handle is known before it is deleted, so a second destroy gets an
    // error instead of a double delete. Modules and buffers are not tied to the context and stay.
    if (!s.contexts.erase(context)) return kInvalidContext;
    // Without this, device_ready would go on accepting a context that no longer exists.
    if (s.current == context) s.current = nullptr;
    delete static_cast<int*>(context);
    return kSuccess;
}

ZFAKE_EXPORT int cuCtxSetCurrent(void* context) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return kNotInitialized;
    // Null is allowed and detaches the current context, after which device calls answer
    // kInvalidContext.
    if (context && !s.contexts.count(context)) return kInvalidContext;
    s.current = context;
    return kSuccess;
}

ZFAKE_EXPORT int cuCtxSynchronize() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // A failed launch surfaces here: one that faulted makes this answer 700.
    if (const int ready = device_ready(s)) return ready;
    // The configured failure is not sticky; other calls keep working after it.
    return s.fail_synchronize ? kUnknown : kSuccess;
}

ZFAKE_EXPORT int cuModuleLoadData(void** module, const void* image) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (const int ready = device_ready(s)) return ready;
    if (!module || !image) return kInvalidValue;
    auto loaded = std::make_unique<Module>();
    // On refusal the unique_ptr frees the partly built module and the caller's pointer is left
    // untouched.
    if (!parse_module(static_cast<const char*>(image), *loaded)) return kInvalidImage;
    // The set owns the released module from here on and is what later calls check a module handle
    // against.
    s.modules.insert(loaded.get());
    *module = loaded.release();
    return kSuccess;
}

ZFAKE_EXPORT int cuModuleUnload(void* module) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto* m = static_cast<Module*>(module);
    // The lookup compares pointer values without dereferencing, so an unknown or already unloaded
    // handle is refused. There is no device_ready check, so unloading still works after a failed
    // launch.
    if (!s.modules.erase(m)) return kInvalidHandle;
    // Frees the kernels too, so function handles taken from this module stop being found by
    // cuLaunchKernel.
    delete m;
    return kSuccess;
}

ZFAKE_EXPORT int cuModuleGetFunction(void** function, void* module, const char* name) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (const int ready = device_ready(s)) return ready;
    auto* m = static_cast<Module*>(module);
    if (!s.modules.count(m)) return kInvalidHandle;
    if (!function || !name) return kInvalidValue;
    // Tested before the search, so a hidden kernel looks just like one the module lacks.
    if (s.hidden_kernel == name) return kNotFound;
    for (const auto& kernel : m->kernels) {
        if (kernel->name == name) {
            *function = kernel.get();
            return kSuccess;
        }
    }
    return kNotFound;
}

ZFAKE_EXPORT int cuMemAlloc_v2(unsigned long long* address, size_t bytes) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (const int ready = device_ready(s)) return ready;
    if (!address || bytes == 0) return kInvalidValue;
    // A request refused by either check below still counts, while zero-byte requests and calls on
    // a device that is not ready do not. With the setting at 3, the third fails and the fourth can
    // succeed.
    ++s.allocations_made;
    if (s.allocations_made == s.fail_allocation_at) return kOutOfMemory;
    // Compares with the memory left, since live_bytes + bytes could wrap for a huge request.
    if (bytes > s.total_memory - s.live_bytes) return kOutOfMemory;
    const unsigned long long base = s.next_address;
    s.memory[base].assign(bytes, 0xA5);  // never zero: a download of unwritten memory shows it
    s.live_bytes += bytes;
    // A gap after every buffer keeps an overrun from landing in the next.
    s.next_address += ((bytes + 255) / 256) * 256 + 4096;
    *address = base;
    return kSuccess;
}

ZFAKE_EXPORT int cuMemFree_v2(unsigned long long address) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return kNotInitialized;
    // After a failed launch nothing can be freed, so the buffers stay in memory and keep counting
    // in zfake_live_allocations. A current context is not required.
    if (s.sticky != kSuccess) return s.sticky;
    // Needs the exact base; an address inside a buffer is refused, as is a second free.
    const auto it = s.memory.find(address);
    if (it == s.memory.end()) return kInvalidValue;
    s.live_bytes -= it->second.size();
    s.memory.erase(it);
    return kSuccess;
}

ZFAKE_EXPORT int cuMemcpyHtoD_v2(unsigned long long destination, const void* source, size_t bytes) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (const int ready = device_ready(s)) return ready;
    size_t offset = 0;
    // Even a copy of zero bytes needs an address inside a buffer or at its end.
    std::vector<unsigned char>* target = find_range(s, destination, bytes, offset);
    if (!target || (!source && bytes)) return kInvalidValue;
    if (bytes) std::memcpy(target->data() + offset, source, bytes);
    return kSuccess;
}

ZFAKE_EXPORT int cuMemcpyDtoH_v2(void* destination, unsigned long long source, size_t bytes) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (const int ready = device_ready(s)) return ready;
    size_t offset = 0;
    std::vector<unsigned char>* from = find_range(s, source, bytes, offset);
    if (!from || (!destination && bytes)) return kInvalidValue;
    // The guard matters because memcpy must not be given a null pointer, even for zero bytes, and
    // the check above lets null through in that case.
    if (bytes) std::memcpy(destination, from->data() + offset, bytes);
    return kSuccess;
}

#ifndef ZFAKE_WITHOUT_DTOD
ZFAKE_EXPORT int cuMemcpyDtoD_v2(unsigned long long destination, unsigned long long source, size_t bytes) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (const int ready = device_ready(s)) return ready;
    size_t to_offset = 0;
    size_t from_offset = 0;
    std::vector<unsigned char>* to = find_range(s, destination, bytes, to_offset);
    std::vector<unsigned char>* from = find_range(s, source, bytes, from_offset);
    if (!to || !from) return kInvalidValue;
    // Both ranges may lie in the same buffer and overlap, which memcpy does not allow.
    if (bytes) std::memmove(to->data() + to_offset, from->data() + from_offset, bytes);
    return kSuccess;
}
#endif

// Checks the handle, limits, shape and parameters, then logs the launch and runs it to the end
// with the mutex held. A launch refused by a check never reaches the log, while one that fails in
// the interpreter is logged and still answers kSuccess.
ZFAKE_EXPORT int cuLaunchKernel(void* function, unsigned int grid_x, unsigned int grid_y, unsigned int grid_z,
                                unsigned int block_x, unsigned int block_y, unsigned int block_z,
                                unsigned int shared_bytes, void* stream, void** parameters, void** extra) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (const int ready = device_ready(s)) return ready;
    const Kernel* kernel = nullptr;
    // Compares the handle with the kernels of the loaded modules instead of casting it, so a stale
    // or foreign pointer is never dereferenced.
    for (Module* m : s.modules) {
        for (const auto& k : m->kernels) {
            if (k.get() == function) kernel = k.get();
        }
    }
    if (!kernel) return kInvalidHandle;
    if (stream || extra) return kInvalidValue;
    if (grid_x < 1 || grid_y < 1 || grid_z < 1 || grid_x > 2147483647u || grid_y > 65535 || grid_z > 65535) {
        return kInvalidValue;
    }
    if (block_x < 1 || block_y < 1 || block_z < 1 || block_z > 64 ||
        static_cast<unsigned long long>(block_x) * block_y * block_z > 1024) {
        return kInvalidValue;
    }
    if (!shape_fits(kernel->shape, block_x, block_y, block_z)) return kInvalidValue;
    if (!kernel->param_sizes.empty() && !parameters) return kInvalidValue;
    Launch launch{kernel->name, {grid_x, grid_y, grid_z}, {block_x, block_y, block_z}, shared_bytes, {}};
    for (size_t i = 0; i < kernel->param_sizes.size(); ++i) {
        if (!parameters[i]) return kInvalidValue;
        // Starts at zero so a parameter narrower than 8 bytes leaves the upper bytes clear. The
        // value is raw bits: on a little-endian host a float 1.0 is logged as 0x3f800000.
        unsigned long long value = 0;
        std::memcpy(&value, parameters[i], kernel->param_sizes[i]);
        launch.args.push_back(value);
    }
    // Written before the run, so a launch that then fails still has its line.
    if (s.log_launches) {
        std::fprintf(stderr, "launch %s grid=%u,%u,%u block=%u,%u,%u\n", kernel->name.c_str(), grid_x, grid_y, grid_z,
                     block_x, block_y, block_z);
    }
    // launch is moved from here; the run below takes its values from parameters, not from the log
    // entry.
    s.launches.push_back(std::move(launch));
    // Launches are asynchronous: a failure shows at the next call that
    // waits for the device, and stays.
    FakeGlobalMemory memory(s);
    const ZevoPtx::RunResult run = ZevoPtx::run(*kernel->code, {grid_x, grid_y, grid_z},
                                                {block_x, block_y, block_z}, parameters, memory);
    if (run.outcome != ZevoPtx::Outcome::ok) {
        // Once set, device_ready turns later launches away, so the first failure's code and
        // message are the ones that remain.
        s.sticky = run.outcome == ZevoPtx::Outcome::fault ? kIllegalAddress : kLaunchFailed;
        s.launch_failure = run.message;
    }
    return kSuccess;
}

#ifndef ZFAKE_NO_ERROR_NAMES
namespace {
struct ErrorText {
    int code;
    const char* name;
    const char* text;
};
constexpr ErrorText kErrors[] = {
    {kSuccess, "CUDA_SUCCESS", "no error"},
    {kInvalidValue, "CUDA_ERROR_INVALID_VALUE", "invalid argument"},
    {kOutOfMemory, "CUDA_ERROR_OUT_OF_MEMORY", "out of memory"},
    {kNotInitialized, "CUDA_ERROR_NOT_INITIALIZED", "initialization error"},
    {kNoDevice, "CUDA_ERROR_NO_DEVICE", "no CUDA-capable device is detected"},
    {kInvalidDevice, "CUDA_ERROR_INVALID_DEVICE", "invalid device ordinal"},
    {kInvalidImage, "CUDA_ERROR_INVALID_IMAGE", "device kernel image is invalid"},
    {kInvalidContext, "CUDA_ERROR_INVALID_CONTEXT", "invalid device context"},
    {kInvalidHandle, "CUDA_ERROR_INVALID_HANDLE", "invalid resource handle"},
    {kNotFound, "CUDA_ERROR_NOT_FOUND", "named symbol not found"},
    {kIllegalAddress, "CUDA_ERROR_ILLEGAL_ADDRESS", "an illegal memory access was encountered"},
    {kLaunchFailed, "CUDA_ERROR_LAUNCH_FAILED", "unspecified launch failure"},
    {kUnknown, "CUDA_ERROR_UNKNOWN", "unknown error"},
};
// Null means the code is not in the table; both lookups below turn that into kInvalidValue.
const ErrorText* find_error(int code) {
    for (const ErrorText& e : kErrors) {
        if (e.code == code) return &e;
    }
    return nullptr;
}
}  // namespace

// Reads just the constant table, so it takes no lock and works before cuInit and after a failure.
// An unknown code also sets the caller's text to null.
ZFAKE_EXPORT int cuGetErrorName(int result, const char** text) {
    const ErrorText* e = find_error(result);
    if (!text) return kInvalidValue;
    *text = e ? e->name : nullptr;
    return e ? kSuccess : kInvalidValue;
}

ZFAKE_EXPORT int cuGetErrorString(int result, const char** text) {
    const ErrorText* e = find_error(result);
    if (!text) return kInvalidValue;
    *text = e ? e->text : nullptr;
    return e ? kSuccess : kInvalidValue;
}
#endif

// Inspection for tests (not part of the driver interface).

ZFAKE_EXPORT int zfake_launch_count() {
    // No device_ready check, so the log stays readable after a failure. It is never cleared; a
    // test that wants the launches of one step has to compare counts before and after.
    State& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.launches.size());
}

// Copies launch i's kernel name, grid and block; returns its argument count
// and copies up to max_args decoded arguments, or -1 for no such launch.
ZFAKE_EXPORT int zfake_launch_at(int i, char* name, int name_length, unsigned* grid, unsigned* block,
                                 unsigned long long* args, int max_args) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (i < 0 || static_cast<size_t>(i) >= s.launches.size()) return -1;
    const Launch& l = s.launches[static_cast<size_t>(i)];
    // The name, grid and block may each be null when the caller does not want them. A long name is
    // cut to fit with its terminator.
    if (name && name_length > 0) {
        const size_t n = std::min(l.name.size(), static_cast<size_t>(name_length - 1));
        std::memcpy(name, l.name.data(), n);
        name[n] = '\0';
    }
    for (int d = 0; d < 3; ++d) {
        if (grid) grid[d] = l.grid[d];
        if (block) block[d] = l.block[d];
    }
    // args is not touched when max_args is 0, so it may be null then. With 5 arguments and
    // max_args 2, two are copied and 5 is returned.
    for (size_t a = 0; a < l.args.size() && static_cast<int>(a) < max_args; ++a) args[a] = l.args[a];
    return static_cast<int>(l.args.size());
}

// Copies the interpreter's text for the last failed launch ("" if none);
// returns its length.
ZFAKE_EXPORT int zfake_last_launch_failure(char* text, int length) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (text && length > 0) {
        const size_t n = std::min(s.launch_failure.size(), static_cast<size_t>(length - 1));
        std::memcpy(text, s.launch_failure.data(), n);
        text[n] = '\0';
    }
    // The full length, even when the copy was cut, so a result not below the given length tells
    // the caller that text is missing.
    return static_cast<int>(s.launch_failure.size());
}

// Buffers currently allocated.
ZFAKE_EXPORT int zfake_live_allocations() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.memory.size());
}
