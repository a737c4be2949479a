// The zip extractor's inner entry, with its sharing of work made explicit for tests
// and benchmarks. ExtractZipWithProgress is ExtractZip with DefaultZipParallelism().
//
// When the archive's uncompressed total reaches `from`, it holds more than one file,
// every name is accepted and no two entries can touch the same file (by name without
// ASCII case, or a file where another entry needs a folder), the folders are created
// first, in order, and the files are written by `writers` threads at once, each with
// its own handle on the archive; the calling thread reports progress meanwhile (every
// 200 ms, then done = total with "解压中" and "解压完成"). Otherwise entries are
// written one by one in central-directory order on the calling thread.
//
// Errors are those of the one-by-one order. With several writers, a failing entry
// stops the others after their current entry, and the failure of the earliest entry
// among those that failed is returned; entries after it may already be written, as
// entries before it are (nothing is rolled back either way).
#pragma once

#include <cstdint>
#include <string_view>

#include "archivex/archivex.h"

namespace archivex {

struct ZipParallelism {
  unsigned writers = 1;  // threads writing entries; 1 writes one by one
  uint64_t from = 0;     // the uncompressed total from which the work is shared
};

// Up to four writers, as many as the machine has cores, from 8 MiB.
ZipParallelism DefaultZipParallelism();

tx::Status ExtractZip(std::string_view archivePath, std::string_view destDir, const ProgressFunc& progress,
                      ZipParallelism parallelism);

}  // namespace archivex
