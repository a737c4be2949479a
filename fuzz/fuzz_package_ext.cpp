// PackageExtFromURL always answers one of the package kinds, whatever the address.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "archivex/archivex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The eight results PackageExtFromURL may give; .txz and .tgz are rewritten to .tar.xz and
  // .tar.gz, so neither may appear.
  static const std::set<std::string> kAnswers = {".tar.xz", ".tar.gz", ".tar.zst", ".tar.bz2",
                                                 ".zip",    ".exe",    ".zst",     ".xz"};
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string ext = archivex::PackageExtFromURL(in);
  if (!kAnswers.count(ext)) {
    std::fprintf(stderr, "PackageExtFromURL gave %s\n", ext.c_str());
    std::abort();
  }
  // PackageExt has no fixed set of answers, so only the leading dot is checked; an empty answer
  // passes.
  const std::string kind = archivex::PackageExt(in);
  if (!kind.empty() && kind[0] != '.') std::abort();
  return 0;
}
