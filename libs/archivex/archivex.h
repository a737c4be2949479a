// Package kinds and extraction of product packages (zip, tar.xz, tar.zst).
//
// Paths are Windows-form (see winpath/); files are written through platform/.
// Every extractor creates the destination (0755) when missing and refuses any entry
// that would land outside it ("illegal path in zip: ..." / "illegal path in tar: ..."),
// by its name or because its path meets a link already on disk below the destination
// (such a link is never followed; the destination itself may be one). Symbolic links and
// other special tar entries are skipped, so nothing is ever written outside the
// destination. Space: a zip is refused before anything is written when the sum of its
// entries' sizes exceeds the destination volume's free space, a tar entry when its
// declared size does; a write that finds the volume full anyway gives the same error
// (platform::NoSpaceError, kind NoSpace). Extraction stops at the first error and leaves
// what it has already written. Other errors of the libraries and the file system are
// returned unchanged.
//
// No state is kept between calls; any thread may call. The progress callback runs
// synchronously on the extracting thread, between entries; a null callback reports
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace archivex {

// Progress messages.
inline constexpr std::string_view kExtracting = "解压中";
inline constexpr std::string_view kExtracted = "解压完成";

// done and total: zip counts bytes of entry content written against the sum of the
// uncompressed sizes; tar counts bytes of the compressed file consumed against its size.
// percent is 0..100 (0 when total <= 0), message kExtracting or kExtracted.
using ProgressFunc =
    std::function<void(int64_t done, int64_t total, double percent, const std::string& message)>;

// The package kind of a file name or path: the first of ".tar.xz" ".tar.gz" ".tar.zst"
// ".tar.bz2" ".txz" ".tgz" ".zip" ".exe" ".zst" ".xz" that the lower-cased last element
// ends with, else its text from the last "." ("" without one; "." for an empty input).
std::string PackageExt(std::string_view name);

// The extension to give a package downloaded from `url`: one of the ten kinds above with
// ".txz" -> ".tar.xz" and ".tgz" -> ".tar.gz"; ".zip" for anything else.
std::string PackageExtFromURL(std::string_view url);

// Extracts `archivePath` into `destDir` by its PackageExt kind. ".xz" and ".zst" failures
// are wrapped as "无法解压 <path>（需要 .zip 或 .tar.xz|.tar.zst）: <cause>"; kinds that
// cannot be extracted fail with "不支持的安装包格式: <kind>（支持 .zip / .tar.zst / .tar.xz）",
// kind Unsupported.
tx::Status ExtractWithProgress(std::string_view archivePath, std::string_view destDir,
                               const ProgressFunc& progress);
// ExtractWithProgress without progress.
tx::Status Extract(std::string_view archivePath, std::string_view destDir);

// The individual extractors (ExtractWithProgress picks one of them).
tx::Status ExtractZipWithProgress(std::string_view archivePath, std::string_view destDir,
                                  const ProgressFunc& progress);
tx::Status ExtractTarXZWithProgress(std::string_view archivePath, std::string_view destDir,
                                    const ProgressFunc& progress);
tx::Status ExtractTarZSTWithProgress(std::string_view archivePath, std::string_view destDir,
                                     const ProgressFunc& progress);

// Calls `progress` (when set) with done, total, the capped percentage and `message`.
void emitProgress(const ProgressFunc& progress, int64_t done, int64_t total,
                  std::string_view message);

}  // namespace archivex
