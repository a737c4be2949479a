// The tests' way into a DownloaderService's state: set what a page call would have
// left (the install root, the catalogue, the job table, a claimed run) and read what
// no operation returns. Tests only; production code goes through the operations.
#pragma once

#include <string>
#include <vector>

#include "service/component_install.h"
#include "service/downloader_service.h"

namespace service::testing {

struct ServiceAccess {
  static JobTable& jobs(DownloaderService& s) { return s.jobs_; }
  static DownloadRun& run(DownloaderService& s) { return s.run_; }
  static void setInstallRoot(DownloaderService& s, std::string root) { s.installRoot_.store(std::move(root)); }
  static ManifestPtr catalogue(DownloaderService& s) { return s.current_.load(); }
  static void setCatalogue(DownloaderService& s, ManifestPtr m) { s.current_.store(std::move(m)); }
  static std::vector<std::string> chosenDiskImageDirs(DownloaderService& s) { return s.chosenDirs_.list(); }
  static InstallOutcome installOutcome(DownloaderService& s, const std::string& id) { return s.installOutcome(id); }
};

// InstallComponent's full answer (an error before the start, or a result).
inline InstallOutcome installComponent(DownloaderService& s, const std::string& id) {
  return ServiceAccess::installOutcome(s, id);
}

}  // namespace service::testing
