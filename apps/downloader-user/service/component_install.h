// Installing one downloaded component by its kind: an IDEA plugin into IDEA's user
// plugin folder, the developer disk image into every DeveloperDiskImage folder (and
// the one-setup cache), an installer of type "manual_link" copied as a file, anything
// else extracted into its folder under the install root.
//
// The installer is DownloaderService::InstallComponent (component_install.cpp). It runs
// on the caller's thread (in practice the download queue's task); the job table is only
// read and changed through its operations. Progress goes to the component's job.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "service/install_step_result.h"

namespace service {

// InstallComponent's full answer: no result and an error when the installation could
// not start; a result with OK false and the error when it failed on the way; a result
// with OK true and no error on success.
struct InstallOutcome {
  std::optional<InstallStepResult> result;
  std::optional<tx::Error> error;
};

}  // namespace service
