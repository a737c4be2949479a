// tarvex-devhost: the launcher's service and page on http://127.0.0.1 for a browser.
#include <cstdio>

#include "devhost/server.h"
#include "platform/platform.h"
#include "service/downloader_service.h"

int main(int argc, char** argv) {
  auto opts = devhost::ParseArgs(argc, argv);
  if (!opts) {
    std::fprintf(stderr, "tarvex-devhost: %s\n", opts.error().text().c_str());
    return 2;
  }
  if (auto st = platform::InitDrives(); !st) {
    std::fprintf(stderr, "tarvex-devhost: drives folder: %s\n", st.error().text().c_str());
  }
  auto svc = service::NewDownloaderService();
  devhost::Server server(*opts);
  if (auto st = server.Start(*svc); !st) {
    std::fprintf(stderr, "tarvex-devhost: %s\n", st.error().text().c_str());
    return 1;
  }
  std::printf("devhost listening on %s\n", server.Address().c_str());
  std::fflush(stdout);
  server.Wait();
  // Nothing waits for a running download or installation: end the process now.
  platform::ExitNow(server.quitRequested() ? 0 : 1);
}
