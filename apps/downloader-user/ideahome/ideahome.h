// Finding an IDEA installation under the install root and its per-user plugin folder.
//
// Paths are Windows-form texts; every function looks at the disk through platform/ on
// the caller's thread and keeps no state. Errors carry the texts the page shows.
// `m` (the catalogue in use) may be null: the IDEA folder is then called "IDEA".
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "manifest/manifest.h"

namespace ideahome {

// What is read from an IDEA installation's product-info.json.
struct ideaProductInfo {
  std::string DataDirectoryName;  // "dataDirectoryName"
  std::string Version;            // "version"
  std::string ProductCode;        // "productCode"
};

// A start program in bin (idea64.exe, idea.exe, idea.bat, idea.sh, idea), or both bin and lib.
bool isIDEAHome(std::string_view dir);

// `dir` or its first subfolder (byte order) that is an installation.
// Errors: "<dir> 不存在", the listing error, "在 <dir> 下未找到 bin/idea 可执行文件".
tx::Result<std::string> findIDEAHome(std::string_view dir);

// The installation at most two levels below root\<idea_dev target_dir> or below the
// root itself. Errors: "请先设置安装目录", or the "未找到 IDEA 安装目录..." text
// wrapping the last search failure.
tx::Result<std::string> ideaHomeUnder(std::string_view installRoot, const manifest::Manifest* m);

// The idea.plugins.path setting of bin\idea.properties (or the macOS bundle's), expanded
// and cleaned; "" when there is none.
std::string pluginsPathFromIdeaProperties(std::string_view home);
// Replaces ${idea.home.path} and ${user.home} in one pass; result with "\" separators.
std::string expandIdeaPropertyVars(std::string_view value, std::string_view home);

// The first readable product-info.json, decoded; or its decoding error, or the read
// error of the last candidate.
tx::Result<ideaProductInfo> readIDEAProductInfo(std::string_view home);
// "IdeaIC<major.minor>" for the community edition, else "IntelliJIdea<major.minor>";
// "" without a record or a version.
std::string guessDataDirectoryName(const ideaProductInfo* info);
// APPDATA (or home\AppData\Roaming)\JetBrains\<name>\plugins.
tx::Result<std::string> defaultUserPluginsDir(std::string_view name);
// The user plugin folder of an installation (not created).
tx::Result<std::string> resolveIDEAUserPluginsDir(std::string_view home);

// The user plugin folder of the IDEA under the install root, created when missing.
tx::Result<std::string> ideaPluginsDir(std::string_view installRoot, const manifest::Manifest* m);

// Where a plugin would go for install root `root` (any text): the real folder when an
// IDEA lies in root\<idea_dev target_dir>, else APPDATA\JetBrains\IntelliJIdea*\plugins
// ("%APPDATA%" when APPDATA is empty). Never fails; creates nothing.
std::string previewIDEAUserPluginsPath(std::string_view root, const manifest::Manifest* m);

}  // namespace ideahome
