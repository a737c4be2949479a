// Windows has no private mounts for a test to fill: every run is Unavailable, so the
// full-disk tests skip there (their Linux runs cover the behaviour, which is shared).
#include "archivex/testing/small_disk.h"

namespace archivex::testing {

SmallDiskRun RunOnSmallDisk(const std::string&, int, const std::function<std::string()>&) {
  return SmallDiskRun::Unavailable;
}

}  // namespace archivex::testing
