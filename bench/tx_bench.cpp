// tx-bench: runs the launcher's own download, hashing and extraction code on host
// paths, so whole-process timings can be compared with curl, md5sum, unzip and tar.
//
//   tx-bench download URL DEST [MD5 [SIZE]]   DownloadFile (flushes to stable storage)
//   tx-bench md5 FILE                  FileMD5WithProgress; prints "<md5>  FILE"
//   tx-bench extract ARCHIVE DIR       ExtractWithProgress by the archive's kind
//
// Paths are host paths; they are handed to the code in Windows form. Exit status 0 on
// success, 1 on failure (the error's text on standard error), 2 on bad usage.
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "archivex/archivex.h"
#include "fetchdl/fetchdl.h"
#include "pkghash/pkghash.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace {

std::string winPath(std::string_view host) {
  if (!host.empty() && host[0] == '/') return platform::WinPath(host);
  return winpath::FromSlash(host);
}

int usage() {
  std::fprintf(stderr,
               "usage: tx-bench download URL DEST [MD5 [SIZE]]\n"
               "       tx-bench md5 FILE\n"
               "       tx-bench extract ARCHIVE DIR\n");
  return 2;
}

int report(const tx::Status& st) {
  if (st) return 0;
  std::fprintf(stderr, "tx-bench: %s\n", st.error().text().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view cmd = argv[1];
  if (cmd == "download" && argc >= 4 && argc <= 6) {
    const std::string md5 = argc >= 5 ? argv[4] : "";
    // The expected size, as the catalogue gives it: with it, a partial file on disk is
    // resumed rather than hashed and found wrong.
    const int64_t size = argc == 6 ? std::strtoll(argv[5], nullptr, 10) : 0;
    return report(fetchdl::DownloadFile(argv[2], winPath(argv[3]), size, md5, nullptr, nullptr,
                                        "bench"));
  }
  if (cmd == "md5" && argc == 3) {
    auto sum = pkghash::FileMD5WithProgress(winPath(argv[2]));
    if (!sum) return report(tx::Fail(sum.error()));
    std::printf("%s  %s\n", sum->c_str(), argv[2]);
    return 0;
  }
  if (cmd == "extract" && argc == 4) {
    return report(archivex::Extract(winPath(argv[2]), winPath(argv[3])));
  }
  return usage();
}
