/*
 * Forwards both calls unchanged to archivex, so the choice of kind, the errors and the progress
 * reports all come from there.
 */
#include "internal/unzipx/unzipx.h"

namespace unzipx {

tx::Status ExtractWithProgress(std::string_view archivePath, std::string_view destDir,
                               const ProgressFunc& progress) {
  return archivex::ExtractWithProgress(archivePath, destDir, progress);
}

tx::Status Extract(std::string_view archivePath, std::string_view destDir) {
  return archivex::Extract(archivePath, destDir);
}

}  // namespace unzipx
