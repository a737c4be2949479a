// Finding the iOS center's DeveloperDiskImage folders, where the developer disk image
// package is extracted, and the iOS center homes whose one-setup cache it fills.
//
// Paths are Windows-form texts. Every function reads the disk through platform/ on the
// caller's thread and keeps no state: the folders the user chose during this run are
// passed in by the service, which keeps them under its lock. `m` (the catalogue in
// use) may be null: the iOS center's folder is then called "IosCenter".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "manifest/manifest.h"

namespace centerhome {

// The component ids whose install folder holds an iOS center.
const std::vector<std::string>& iosCenterComponentIDs();
// bridgebin\config\DeveloperDiskImage, then config\DeveloperDiskImage.
const std::vector<std::string>& developerDiskImageRelPaths();

// installRoot joined with the folder of iOS center component `id`.
std::string iosCenterBase(std::string_view installRoot, const manifest::Manifest* m, std::string_view id);

// A config or bridgebin folder, or one of the known executables, directly in `dir`.
bool isIOSCenterHome(std::string_view dir);
// `dir` when it is a home, else its first subfolder (byte order) that is one, else
// `dir`; "" when `dir` cannot be listed.
std::string findIOSCenterHome(std::string_view dir);
// Where a DeveloperDiskImage folder belongs in home `home` (it need not exist).
std::string preferredCreateDeveloperDiskImageDir(std::string_view home);
// Folders named exactly "DeveloperDiskImage" at most `maxDepth` levels below `root`,
// depth-first in byte order; such a folder is never entered. Links are not followed.
std::vector<std::string> searchDeveloperDiskImageDirs(std::string_view root, int maxDepth);

// The folders to extract the disk image into: `remembered` first, then the standard
// places and a search under the iOS center, else a search under the install root, else
// the proposed (not yet existing) folder of each iOS center. At least one, or an error.
tx::Result<std::vector<std::string>> developerDiskImageDirs(std::string_view installRoot,
                                                            const manifest::Manifest* m,
                                                            const std::vector<std::string>& remembered);
// Only folders that exist: the iOS center's and a search under the install root.
tx::Result<std::vector<std::string>> locateDeveloperDiskImageDirs(std::string_view installRoot,
                                                                  const manifest::Manifest* m);
// The two standard places under root (any text) for each iOS center; nothing is read.
std::vector<std::string> previewDeveloperDiskImagePaths(std::string_view root, const manifest::Manifest* m);
// The homes of the iOS centers present under the install root (possibly none).
std::vector<std::string> iosCenterHomes(std::string_view installRoot, const manifest::Manifest* m);

// `list` with the cleaned `path` appended unless an element equals it after cleaning.
std::vector<std::string> appendUniquePath(std::vector<std::string> list, std::string_view path);

}  // namespace centerhome
