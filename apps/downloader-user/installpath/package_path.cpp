/*
 * Builds a package's cache file name "<id>-<version><ext>" and joins it under the cache folder. A
 * name holding ':' is refused first. Otherwise the joined path must lie strictly below the cleaned
 * cache folder, as the texts compare, or the same illegalPackageNameText error is returned.
 */
#include "installpath/package_path.h"

#include "base/text.h"
#include "installpath/inside_root.h"
#include "winpath/winpath.h"

namespace installpath {

std::string packageFileName(std::string_view id, std::string_view version, std::string_view ext) {
  return std::string(id) + "-" + std::string(version) + std::string(ext);
}

std::string illegalPackageNameText(std::string_view fileName) {
  return "illegal package file name: " + tx::Quote(fileName);
}

tx::Result<std::string> packagePathInCache(std::string_view cacheDir, std::string_view fileName) {
  if (fileName.find(':') != std::string_view::npos) return tx::Fail(illegalPackageNameText(fileName));
  const std::string path = winpath::Join({cacheDir, fileName});
  // The join resolves ".." elements, so a name like "../x-1.zip" ends up beside the cache, and
  // strictlyBelow rejects it.
  if (!strictlyBelow(winpath::Clean(cacheDir), path)) return tx::Fail(illegalPackageNameText(fileName));
  return path;
}

}  // namespace installpath
