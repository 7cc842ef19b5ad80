#pragma once
// The optional cuBLAS library: where it is looked for, how it is bound and
// what its statuses read as. It is decided once, at CUDA start-up, and never
// fails that start-up; the status text says why it is not in use.
//
// Every OS call goes through a CublasLoader, so the search order can be
// followed with a scripted loader.

#include <optional>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "stdlib/cuda/cublas_api.h"

namespace ZevoStd {

class CublasLoader {
public:
    virtual ~CublasLoader() = default;
    virtual std::optional<std::string> environment(const std::string& name) = 0;
    // The running executable's directory, "" when unknown.
    virtual std::string executable_directory() = 0;
    // A bare name goes to the loader's own search, a path is opened as is.
    virtual ZevoLibrary open(const std::string& name_or_path, int& error_number) = 0;
    virtual void* symbol(ZevoLibrary library, const char* name) = 0;
    virtual void close(ZevoLibrary library) = 0;
    virtual bool is_regular_file(const std::string& path) = 0;
};

// The loader of the real process: dlopen, stat, the environment.
CublasLoader& platform_cublas_loader();

// The names tried, newest first.
inline constexpr const char* kCublasLibraryNames[] = {"libcublas.so.13", "libcublas.so.12", "libcublas.so.11"};

class CublasBinding {
public:
    // The search: ZEVO_CUBLAS_DISABLE, then an explicit ZEVO_CUBLAS_LIBRARY
    // (never followed by the search), then the names by the loader's own
    // search, then the directory list.
    void initialize(CublasLoader& loader);
    // Loads the library at path (made absolute) and binds it.
    bool open_full_path(CublasLoader& loader, const std::string& path);
    // Binds the just-loaded module and creates the handle; on failure the
    // module is unloaded and everything cleared.
    bool bind_open(CublasLoader& loader, const std::string& name);
    // Destroys the handle and unloads the library.
    void shutdown(CublasLoader& loader);

    std::string status_text(ZevoCublasApi::cublasStatus_t status) const;

    bool available() const { return handle != nullptr; }
    bool gemm_ex_available() const { return handle != nullptr && gemm_ex != nullptr; }

    ZevoLibrary module = nullptr;
    ZevoCublasApi::cublasCreate_t create = nullptr;
    ZevoCublasApi::cublasDestroy_t destroy = nullptr;
    ZevoCublasApi::cublasSgemm_t sgemm = nullptr;
    ZevoCublasApi::cublasGemmEx_t gemm_ex = nullptr;
    ZevoCublasApi::cublasGetStatusString_t status_string = nullptr;
    ZevoCublasApi::cublasHandle_t handle = nullptr;
    // The bare name when found by the loader's search, else the full path.
    std::string library;
    // Empty after success, else why cuBLAS is not in use.
    std::string status;
    bool disabled = false;
};

// The directories searched after the loader's own search: the executable's
// directory, $CUDA_PATH/lib64 and $CUDA_PATH/lib, then the PATH entries
// (blanks and double quotes trimmed). Only absolute directories are kept: a
// relative one would load whatever library sits where a script runs.
std::vector<std::string> cublas_search_directories(CublasLoader& loader);

}  // namespace ZevoStd
