// Dispatch of an archive to the extractor for its kind.
#include <string>

#include "archivex/archivex.h"

namespace archivex {

tx::Status ExtractWithProgress(std::string_view archivePath, std::string_view destDir,
                               const ProgressFunc& progress) {
  // PackageExt folds case and takes the first matching kind, so "X.TAR.ZST" gives ".tar.zst".
  const std::string kind = PackageExt(archivePath);
  if (kind == ".tar.xz" || kind == ".txz") {
    return ExtractTarXZWithProgress(archivePath, destDir, progress);
  }
  // A bare ".xz" is tried as a tar; when that fails, the message names the kinds needed, carries
  // the tar error's text and wraps that error.
  if (kind == ".xz") {
    auto st = ExtractTarXZWithProgress(archivePath, destDir, progress);
    if (!st) {
      return tx::Fail(tx::Error::Wrap(
          "无法解压 " + std::string(archivePath) + "（需要 .zip 或 .tar.xz）: " + st.error().text(),
          st.error()));
    }
    return st;
  }
  if (kind == ".tar.zst") return ExtractTarZSTWithProgress(archivePath, destDir, progress);
  if (kind == ".zst") {
    auto st = ExtractTarZSTWithProgress(archivePath, destDir, progress);
    if (!st) {
      return tx::Fail(tx::Error::Wrap(
          "无法解压 " + std::string(archivePath) + "（需要 .zip 或 .tar.zst）: " + st.error().text(),
          st.error()));
    }
    return st;
  }
  if (kind == ".zip") return ExtractZipWithProgress(archivePath, destDir, progress);
  // Every other kind ends here, the empty kind and ".tar.gz" or ".exe" included, with kind
  // Unsupported.
  return tx::Fail("不支持的安装包格式: " + kind + "（支持 .zip / .tar.zst / .tar.xz）", tx::ErrorKind::Unsupported);
}

tx::Status Extract(std::string_view archivePath, std::string_view destDir) {
  // A null progress makes emitProgress return at once, so nothing is reported.
  return ExtractWithProgress(archivePath, destDir, nullptr);
}

}  // namespace archivex
