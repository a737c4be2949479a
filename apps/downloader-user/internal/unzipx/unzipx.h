// The installer's entry into package extraction.
//
// The archive's kind (by its file name) picks the zip, tar.xz or tar.zst extractor;
// errors, progress and path safety are those of archivex (libs/archivex). Any thread
// may call; the callback runs on the calling thread.
#pragma once

#include <string_view>

#include "archivex/archivex.h"
#include "base/error.h"

namespace unzipx {

using ProgressFunc = archivex::ProgressFunc;

tx::Status ExtractWithProgress(std::string_view archivePath, std::string_view destDir,
                               const ProgressFunc& progress);
tx::Status Extract(std::string_view archivePath, std::string_view destDir);

}  // namespace unzipx
