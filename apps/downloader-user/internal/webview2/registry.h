// The registry values that tell whether the web runtime is installed, behind a seam.
//
// On Windows this reads the real registry. On Linux the web runtime (WebKitGTK) is
// linked into the launcher, so the stand-in, LinkedRuntimeRegistry, answers every
// runtime client key with the linked version. Tests inject their own Registry.
// Implementations are read-only and must be safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace webview2 {

enum class Root { LocalMachine, CurrentUser };

class Registry {
 public:
  virtual ~Registry() = default;
  // The string value `name` of the key `keyPath` under `root` (the view native to the
  // process). Fails when the key cannot be opened or the value cannot be read as a string.
  virtual tx::Result<std::string> ReadString(Root root, std::string_view keyPath,
                                             std::string_view name) const = 0;
};

// The Linux stand-in: reports `version` as "pv" under the runtime's client keys (all
// three roots of the lookup table) and nothing anywhere else.
class LinkedRuntimeRegistry : public Registry {
 public:
  explicit LinkedRuntimeRegistry(std::string version) : version_(std::move(version)) {}
  tx::Result<std::string> ReadString(Root root, std::string_view keyPath,
                                     std::string_view name) const override;

 private:
  std::string version_;
};

#ifdef _WIN32
// The real registry, read with the wide Win32 functions. Missing keys or values fail
// with kind NotExist.
class SystemRegistry : public Registry {
 public:
  tx::Result<std::string> ReadString(Root root, std::string_view keyPath,
                                     std::string_view name) const override;
};
#endif

}  // namespace webview2
