// The page's own shell-open requests: an address in the browser, a folder in the file
// manager. Both only start a program and return; see sysdep.
#include "base/text.h"
#include "internal/sysdep/sysdep.h"
#include "service/downloader_service.h"

namespace service {

tx::Status DownloaderService::OpenURL(const std::string& address) { return sysdep::OpenURL(tx::TrimSpace(address)); }

tx::Status DownloaderService::OpenFolder(const std::string& path) { return sysdep::OpenFolder(tx::TrimSpace(path)); }

}  // namespace service
