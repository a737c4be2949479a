// The percentage rule shared by every extractor.
#include <string>

#include "archivex/archivex.h"

namespace archivex {

void emitProgress(const ProgressFunc& progress, int64_t done, int64_t total,
                  std::string_view message) {
  if (!progress) return;
  double percent = 0;
  // With a total of zero or less the percent stays 0. Otherwise 50 of 200 gives 25, and a done
  // beyond the total is capped at 100.
  if (total > 0) {
    percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    if (percent > 100) percent = 100;
  }
  progress(done, total, percent, std::string(message));
}

}  // namespace archivex
