/*
 * Finds a cuBLAS library, resolves its entry points and creates the handle that marks it as
 * usable. initialize picks the candidates, open_full_path loads one by absolute path, and
 * bind_open resolves symbols and creates the handle. A candidate that fails to bind goes through
 * shutdown, which leaves the fields empty for the next one. Failures end up as text in status, not
 * as exceptions thrown by this code.
 */
#include "stdlib/cuda/cublas_binding.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/environment.h"
#include "platform/process_info.h"

namespace ZevoStd {

namespace {

class PlatformCublasLoader final : public CublasLoader {
public:
    std::optional<std::string> environment(const std::string& name) override { return zevo_env_get(name); }
    std::string executable_directory() override {
        // An unknown executable path becomes "", which add_directory then drops.
        const std::string path = zevo_current_executable_path();
        if (path.empty()) return {};
        return std::filesystem::path(path).parent_path().string();
    }
    ZevoLibrary open(const std::string& name_or_path, int& error_number) override {
        return zevo_library_open_reporting(name_or_path.c_str(), error_number);
    }
    void* symbol(ZevoLibrary library, const char* name) override { return zevo_library_symbol(library, name); }
    void close(ZevoLibrary library) override { zevo_library_close(library); }
    bool is_regular_file(const std::string& path) override { return zevo_is_regular_file(path.c_str()); }
};

// Strips blanks, tabs and double quotes from both ends, so a quoted "/opt/lib" becomes /opt/lib.
// An entry made only of those gives an empty view. The result points into the caller's text and
// must not outlive it.
std::string_view trim_entry(std::string_view entry) {
    constexpr std::string_view kTrimmed = " \t\"";
    const size_t first = entry.find_first_not_of(kTrimmed);
    if (first == std::string_view::npos) return {};
    const size_t last = entry.find_last_not_of(kTrimmed);
    return entry.substr(first, last - first + 1);
}

void add_directory(std::vector<std::string>& out, std::string_view directory) {
    if (directory.empty() || directory.front() != '/') return;
    out.emplace_back(directory);
}

// Directory and name joined, without doubling a trailing separator.
std::string join(const std::string& directory, const char* name) {
    // back() needs a non-empty directory. Callers ensure this: CUDA_PATH is tested first, and
    // listed directories start with '/'.
    const char last = directory.back();
    return directory + (last == '/' || last == '\\' ? "" : "/") + name;
}

// The error_code overload reports failure without throwing; the path is then used as given.
std::string absolute_path(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace

CublasLoader& platform_cublas_loader() {
    // Never destroyed: the driver's exit hook unloads cuBLAS through it after
    // static destructors may have run.
    static PlatformCublasLoader* loader = new PlatformCublasLoader;
    return *loader;
}

std::vector<std::string> cublas_search_directories(CublasLoader& loader) {
    std::vector<std::string> out;
    add_directory(out, loader.executable_directory());
    const std::string cuda = loader.environment("CUDA_PATH").value_or("");
    if (!cuda.empty()) {
        add_directory(out, join(cuda, "lib64"));
        add_directory(out, join(cuda, "lib"));
    }
    const std::string path = loader.environment("PATH").value_or("");
    std::string_view rest = path;
    // Walks the colon-separated entries: "/a::/b" yields /a, an empty entry that is dropped, and
    // /b. The break must come before remove_prefix, because npos + 1 wraps to 0 and the loop would
    // never end.
    while (true) {
        const size_t colon = rest.find(':');
        add_directory(out, trim_entry(rest.substr(0, colon)));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return out;
}

// Does not release a library that is already bound, so call shutdown before running it again.
void CublasBinding::initialize(CublasLoader& loader) {
    status.clear();
    disabled = false;
    // Only the exact text "1" disables cuBLAS; "0", "true" or an unset variable do not.
    if (loader.environment("ZEVO_CUBLAS_DISABLE") == std::optional<std::string>("1")) {
        disabled = true;
        status = "cuBLAS disabled by ZEVO_CUBLAS_DISABLE=1";
        return;
    }
    const std::string explicit_library = loader.environment("ZEVO_CUBLAS_LIBRARY").value_or("");
    if (!explicit_library.empty()) {
        // The result is not needed here: on failure open_full_path has already left the reason in
        // status.
        open_full_path(loader, explicit_library);
        return;
    }
    for (const char* name : kCublasLibraryNames) {
        int error_number = 0;
        module = loader.open(name, error_number);
        // A library that opens but does not bind has been unloaded by bind_open, so the next name
        // starts from an empty module.
        if (module && bind_open(loader, name)) return;
    }
    // Directory order outranks version order here: if the first directory holds only
    // libcublas.so.11 and the second libcublas.so.13, version 11 is tried first.
    for (const std::string& directory : cublas_search_directories(loader)) {
        for (const char* name : kCublasLibraryNames) {
            const std::string candidate = join(directory, name);
            if (loader.is_regular_file(candidate) && open_full_path(loader, candidate)) return;
        }
    }
    status = "cuBLAS was not found in the executable directory, CUDA_PATH, or PATH; set ZEVO_CUBLAS_LIBRARY to an "
             "explicit DLL";
}

bool CublasBinding::open_full_path(CublasLoader& loader, const std::string& path) {
    // An absolute path contains a slash, so dlopen opens that very file and does not search for
    // the name.
    const std::string full = absolute_path(path);
    int error_number = 0;
    module = loader.open(full, error_number);
    if (module) return bind_open(loader, full);
    status = "could not load cuBLAS library '" + full + "' (errno " + std::to_string(error_number) + ": " +
             std::error_code(error_number, std::generic_category()).message() + ")";
    return false;
}

bool CublasBinding::bind_open(CublasLoader& loader, const std::string& name) {
    using namespace ZevoCublasApi;
    bool bound = true;
    // Resolves one mandatory symbol, casting it to the type of the field it fills. After the first
    // miss later calls do nothing, so status names the first missing symbol.
    auto required = [&](auto& entry, const char* symbol) {
        if (!bound) return;
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(loader.symbol(module, symbol));
        if (!entry) {
            status = std::string("cuBLAS symbol is unavailable: ") + symbol;
            bound = false;
        }
    };
    required(create, "cublasCreate_v2");
    required(destroy, "cublasDestroy_v2");
    required(sgemm, "cublasSgemm_v2");
    if (bound) {
        // These two are optional and may stay null. status_string is fetched before create is
        // called so that a failed creation can be described in the library's own words.
        status_string = reinterpret_cast<cublasGetStatusString_t>(loader.symbol(module, "cublasGetStatusString"));
        gemm_ex = reinterpret_cast<cublasGemmEx_t>(loader.symbol(module, "cublasGemmEx"));
        const cublasStatus_t created = create(&handle);
        if (created == kStatusSuccess && handle) {
            library = name;
            status.clear();
            return true;
        }
        // The text must be built before shutdown, which clears status_string and unloads the code
        // behind it.
        status = "cublasCreate_v2 failed: " + status_text(created);
    }
    shutdown(loader);
    library.clear();
    return false;
}

// The handle is destroyed before the library is closed, since destroy points into it. Each step
// tests for null, so a half-bound library or a second call is fine. status, library and disabled
// are kept.
void CublasBinding::shutdown(CublasLoader& loader) {
    if (handle && destroy) destroy(handle);
    handle = nullptr;
    create = nullptr;
    destroy = nullptr;
    sgemm = nullptr;
    gemm_ex = nullptr;
    status_string = nullptr;
    if (module) loader.close(module);
    module = nullptr;
}

std::string CublasBinding::status_text(ZevoCublasApi::cublasStatus_t value) const {
    if (status_string) {
        const char* text = status_string(value);
        if (text && *text) return text;
    }
    // Fallback names for when the library offers no text or is not bound. An unlisted code keeps
    // its number, as in "cuBLAS status 99".
    switch (value) {
        case 0: return "CUBLAS_STATUS_SUCCESS";
        case 1: return "CUBLAS_STATUS_NOT_INITIALIZED";
        case 3: return "CUBLAS_STATUS_ALLOC_FAILED";
        case 7: return "CUBLAS_STATUS_INVALID_VALUE";
        case 8: return "CUBLAS_STATUS_ARCH_MISMATCH";
        case 11: return "CUBLAS_STATUS_MAPPING_ERROR";
        case 13: return "CUBLAS_STATUS_EXECUTION_FAILED";
        case 14: return "CUBLAS_STATUS_INTERNAL_ERROR";
        case 15: return "CUBLAS_STATUS_NOT_SUPPORTED";
        case 16: return "CUBLAS_STATUS_LICENSE_ERROR";
        default: return "cuBLAS status " + std::to_string(value);
    }
}

}  // namespace ZevoStd
