// Linux stand-in for rundll32 url.dll, explorer and "cmd /c start": xdg-open does all
// three, choosing the handler by the address or the file.
#include "internal/sysdep/sysdep.h"

#include "platform/platform.h"

namespace sysdep {

namespace {

constexpr const char* kOpener = "xdg-open";

tx::Status openHostPath(const std::string& winPath) {
  auto host = platform::HostPath(winPath);
  if (!host) return tx::Fail(host.error());
  return platform::StartDetached(kOpener, {*host});
}

}  // namespace

tx::Status OpenURL(const std::string& address) { return platform::StartDetached(kOpener, {address}); }

tx::Status OpenFolder(const std::string& path) { return openHostPath(path); }

tx::Status RunFile(const std::string& path) { return openHostPath(path); }

}  // namespace sysdep
