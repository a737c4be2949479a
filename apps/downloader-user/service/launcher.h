// Internal to the launcher operations (launcher.cpp, launcher_actions.cpp,
// uninstall.cpp).
#pragma once

#include "base/error.h"
#include "service/downloader_service.h"

namespace service {

// The current catalogue, or the default one loaded now when there is none (its error
// unchanged). Any thread; reads `current` without a lock.
tx::Result<ManifestPtr> launcherCatalogue(DownloaderService& svc);

}  // namespace service
