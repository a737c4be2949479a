// Where a component is installed, by its kind (componentkind): computed here once for
// the download queue (the folder a job shows), the installer (where it writes) and the
// page's preview of a candidate root.
//
// Paths are Windows-form texts. Plain functions on the caller's thread; they read the
// disk through platform/ and keep no state: the DeveloperDiskImage folders the user
// chose are passed in. `m` (the catalogue in use) may be null.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace manifest {
struct Manifest;
struct Component;
}  // namespace manifest

namespace installtarget {

// The folders the installer writes into under install root `root`, at least one:
//   an IDEA plugin: the user plugin folder of the IDEA under the root, created when
//     missing (ideahome::ideaPluginsDir, and its errors);
//   the disk image: every DeveloperDiskImage folder, `chosen` first
//     (centerhome::developerDiskImageDirs, and its error);
//   any other kind: root\target_dir (productdir::componentDir).
tx::Result<std::vector<std::string>> installDirs(std::string_view root, const manifest::Manifest* m,
                                                 const manifest::Component& c,
                                                 const std::vector<std::string>& chosen);

// Where the component would go under `root` (any text, need not exist); creates
// nothing and never fails: the plugin folder's preview, the standard DeveloperDiskImage
// places of each iOS center (possibly none), or root\target_dir.
std::vector<std::string> previewDirs(std::string_view root, const manifest::Manifest* m,
                                     const manifest::Component& c);

// The one folder a job shows: the first of installDirs, else the first of previewDirs,
// else root\target_dir.
std::string shownDir(std::string_view root, const manifest::Manifest* m, const manifest::Component& c,
                     const std::vector<std::string>& chosen);

}  // namespace installtarget
