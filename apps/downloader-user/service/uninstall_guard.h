// The guard in front of every product-folder deletion. The folder to delete comes
// from catalogue data, so this is what keeps a hostile target_dir from deleting
// anything but a folder strictly inside the install root. Pure; any thread.
#pragma once

#include <string_view>

#include "base/error.h"

namespace service {

// Trims and cleans both paths, then refuses:
//   "路径无效"                        a blank root or target
//   "拒绝删除安装根目录"               the target is the root, byte for byte
//   "卸载路径不在安装根目录内，已拒绝"  not strictly inside the root as Windows compares
//                                     paths (letter case ignored, so the root in
//                                     another case counts as the root itself), or on
//                                     another drive
// On top of the Windows comparison the target must also lie under the root letter for
// letter (drive letter aside): on a host whose file names are case-sensitive,
// "D:\TARVEX\x" is not inside "D:\Tarvex".
tx::Status assertSafeUninstallPath(std::string_view root, std::string_view target);

}  // namespace service
