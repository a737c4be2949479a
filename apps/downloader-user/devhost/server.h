// The dev host: the DownloaderService served to an ordinary browser on loopback.
//
//   GET  /, /assets/...              the embedded page (no token needed, Host checked)
//   POST /call/{Operation}            X-Tx-Token; body: JSON array of arguments
//                                     200 {"result": ...} | 200 {"error": "..."} |
//                                     400 bad arguments | 404 unknown | 403 forbidden
//   GET  /events?token=TOKEN          Server-Sent Events, one per page event
//   POST /dev/dialog                  X-Tx-Token; body: JSON array of dialog answers
//
// Every request must carry Host "127.0.0.1:PORT" exactly (no DNS rebinding), and a
// request with an Origin other than "http://127.0.0.1:PORT" (including "null") is
// refused. Only loopback addresses can be listened on.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/error.h"
#include "service/downloader_service.h"

namespace devhost {

struct Options {
  std::string listenHost = "127.0.0.1";
  int port = 0;        // 0 picks a free port
  std::string token;   // empty: a random token is made
};

// Parses "--listen HOST:PORT" and "--token T"; refuses non-loopback hosts.
tx::Result<Options> ParseArgs(int argc, char** argv);
bool IsLoopbackHost(const std::string& host);

class Server {
 public:
  explicit Server(Options opts);
  ~Server();

  // Binds, attaches the runtime to `svc` and starts serving on a background thread.
  tx::Status Start(service::DownloaderService& svc);
  int port() const;
  const std::string& token() const;
  std::string Address() const;  // http://127.0.0.1:PORT/?token=TOKEN
  // Blocks until Stop() or a QuitApp call.
  void Wait();
  void Stop();
  bool quitRequested() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devhost
