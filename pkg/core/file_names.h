#pragma once
// The files and folders every command finds relative to the project root.

#include <filesystem>

namespace ZevoPkg {

inline const std::filesystem::path kManifest{"zevo.pkg.json"};
inline const std::filesystem::path kLockfile{"zevo.lock.json"};
inline const std::filesystem::path kPackages{"packages"};
inline const std::filesystem::path kStdlib{"stdlib"};
inline const std::filesystem::path kSignature{"zevo.pkg.sig"};
inline const std::filesystem::path kToolPolicyManifest{"zevo.tools.json"};
inline const std::filesystem::path kToolPolicySignature{"zevo.tools.sig"};
inline const std::filesystem::path kPluginPolicyManifest{"zevo.plugins.json"};

}  // namespace ZevoPkg
