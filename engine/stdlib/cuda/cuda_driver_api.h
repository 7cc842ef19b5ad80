#pragma once
// The slice of the NVIDIA driver ABI the engine calls, declared from its
// public C interface: plain C types, handles as opaque pointers, device
// addresses as 64-bit integers. No CUDA header is included anywhere.

#include <cstddef>
#include <cstdint>

namespace ZevoCudaApi {

using CUresult = int;
using CUdevice = int;
using CUdeviceptr = unsigned long long;
using CUcontext = struct CUctx_st*;
using CUmodule = struct CUmod_st*;
using CUfunction = struct CUfunc_st*;
using CUstream = struct CUstream_st*;

// Result codes the engine itself looks at.
inline constexpr CUresult kSuccess = 0;

extern "C" {
using cuInit_t = CUresult (*)(unsigned int flags);
using cuDeviceGetCount_t = CUresult (*)(int* count);
using cuDeviceGet_t = CUresult (*)(CUdevice* device, int ordinal);
using cuDeviceGetName_t = CUresult (*)(char* name, int length, CUdevice device);
using cuDeviceComputeCapability_t = CUresult (*)(int* major, int* minor, CUdevice device);
using cuDeviceTotalMem_t = CUresult (*)(size_t* bytes, CUdevice device);
using cuCtxCreate_t = CUresult (*)(CUcontext* context, unsigned int flags, CUdevice device);
using cuCtxDestroy_t = CUresult (*)(CUcontext context);
using cuModuleLoadData_t = CUresult (*)(CUmodule* module, const void* image);
using cuModuleUnload_t = CUresult (*)(CUmodule module);
using cuModuleGetFunction_t = CUresult (*)(CUfunction* function, CUmodule module, const char* name);
using cuMemAlloc_t = CUresult (*)(CUdeviceptr* address, size_t bytes);
using cuMemFree_t = CUresult (*)(CUdeviceptr address);
using cuMemcpyHtoD_t = CUresult (*)(CUdeviceptr destination, const void* source, size_t bytes);
using cuMemcpyDtoH_t = CUresult (*)(void* destination, CUdeviceptr source, size_t bytes);
using cuMemcpyDtoD_t = CUresult (*)(CUdeviceptr destination, CUdeviceptr source, size_t bytes);
using cuCtxSetCurrent_t = CUresult (*)(CUcontext context);
using cuLaunchKernel_t = CUresult (*)(CUfunction function, unsigned int grid_x, unsigned int grid_y,
                                      unsigned int grid_z, unsigned int block_x, unsigned int block_y,
                                      unsigned int block_z, unsigned int shared_bytes, CUstream stream,
                                      void** parameters, void** extra);
using cuCtxSynchronize_t = CUresult (*)();
using cuGetErrorName_t = CUresult (*)(CUresult result, const char** text);
using cuGetErrorString_t = CUresult (*)(CUresult result, const char** text);
}

}  // namespace ZevoCudaApi
