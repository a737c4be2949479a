// The one check that keeps a folder named by catalogue data inside the install root:
// installing into it, creating it and deleting it all pass through here, so a hostile
// target_dir can neither send files elsewhere nor delete anything outside the root.
// Any thread; reads the file system (links) but changes nothing.
#pragma once

#include <string_view>

#include "base/error.h"

namespace installpath {

enum class RootUse {
  Install,    // install into or create the folder; the root itself is allowed
  Uninstall,  // delete the folder; only a folder strictly below the root
};

// Trims and cleans both paths, then refuses a target that is not inside the root:
//   - as Windows compares paths (letter case ignored, same drive), and
//   - letter for letter (drive letter aside): on a host whose file names are
//     case-sensitive "D:\TARVEX\x" is not inside "D:\Tarvex", and
//   - by real location, once the root exists: every link on the way is resolved and
//     the result must lie under the root's real location (the root may itself be a
//     link). For Install the target itself is resolved too (files go through it); for
//     Uninstall it is judged where it sits, since deleting a link removes only the link.
// Texts by use:
//   Install:   "请先设置安装目录" (blank root),
//              "安装目录不在安装根目录内，已拒绝：<target as given>" (outside)
//   Uninstall: "路径无效" (blank root or target), "拒绝删除安装根目录" (the root, byte
//              for byte), "卸载路径不在安装根目录内，已拒绝" (outside)
// An outside target's error has kind Escape.
tx::Status checkInsideRoot(std::string_view root, std::string_view target, RootUse use);

// Whether a relative path (as winpath::Rel gives it) climbs out of its base: ".." or
// beginning with "..\".
bool climbsOut(std::string_view rel);
// Whether `target` lies strictly below `dir` as the texts compare (winpath::Rel; no disk
// access): not `dir` itself, not outside it, not on another drive.
bool strictlyBelow(std::string_view dir, std::string_view target);

}  // namespace installpath
