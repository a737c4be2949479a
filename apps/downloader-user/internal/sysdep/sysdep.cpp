// Linux stand-in for rundll32 url.dll, explorer and "cmd /c start": xdg-open does all
// three, choosing the handler by the address or the file.
#include "internal/sysdep/sysdep.h"

#include "base/text.h"
#include "platform/platform.h"

namespace sysdep {

namespace {

constexpr const char* kOpener = "xdg-open";

tx::Status openHostPath(const std::string& winPath) {
  auto host = platform::HostPath(winPath);
  if (!host) return tx::Fail(host.error());
  return platform::StartDetached(kOpener, {*host});
}

// "http://" or "https://" (any letter case), a host, and no control character. Anything
// else (a file address, a path, an option-like text) would make the opener open a local
// file or a program rather than a web page.
bool isWebAddress(const std::string& address) {
  for (unsigned char ch : address) {
    if (ch < 0x20 || ch == 0x7f) return false;
  }
  const size_t colon = address.find("://");
  if (colon == std::string::npos) return false;
  const std::string_view scheme(address.data(), colon);
  if (!tx::EqualFold(scheme, "http") && !tx::EqualFold(scheme, "https")) return false;
  const size_t hostStart = colon + 3;
  return hostStart < address.size() && address[hostStart] != '/' && address[hostStart] != '\\';
}

}  // namespace

tx::Status OpenURL(const std::string& address) {
  if (!isWebAddress(address)) return tx::Fail("只能打开 http 或 https 网址：" + address);
  return platform::StartDetached(kOpener, {address});
}

tx::Status OpenFolder(const std::string& path) { return openHostPath(path); }

tx::Status RunFile(const std::string& path) { return openHostPath(path); }

}  // namespace sysdep
